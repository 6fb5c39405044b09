#!/usr/bin/env bash
# Runs a command with a Wine environment: the project's own 32-bit prefix under build/ (created once)
# and an X display (the caller's $DISPLAY, or a private Xvfb started here and stopped afterwards).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

arch=${QUILLO_ARCH:-$("$root/scripts/runarch.sh")}
if [ "$arch" = i686 ]; then
  export WINEARCH=win32 WINE=/usr/lib/wine/wine
else
  export WINEARCH=win64 WINE=/usr/lib/wine/wine64
fi
export WINEPREFIX=${WINEPREFIX:-$root/build/wineprefix-$arch}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer dialogs: nothing of ours needs them.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

xvfb_pid=
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT

# The caller's own display, if any, is where `make run` shows the program.
export QUILLO_USER_DISPLAY=${DISPLAY:-}
if [ -z "${DISPLAY:-}" ] || [ "${QUILLO_XVFB:-}" = 1 ]; then
  export QUILLO_USER_DISPLAY=
  # Pick a display number nobody uses.
  for n in $(seq 90 140); do
    if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then break; fi
  done
  Xvfb :$n -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=:$n
  for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done
fi

if [ ! -f "$WINEPREFIX/.quillo-ready" ]; then
  echo "[wine] creating prefix $WINEPREFIX" >&2
  mkdir -p "$WINEPREFIX"
  "$WINE" wineboot -i >/dev/null 2>&1 || true
  # The log and the input box ask for the classic Windows faces; map them to the metric-compatible
  # free fonts so text has the intended size and Cyrillic glyphs.
  subst='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes'
  for pair in "Times New Roman=Liberation Serif" "Times New Roman Cyr=Liberation Serif" \
              "Arial=Liberation Sans" "Arial Cyr=Liberation Sans" "Courier New=Liberation Mono" \
              "MS Sans Serif=Liberation Sans" "Tahoma=DejaVu Sans" "Verdana=DejaVu Sans"; do
    "$WINE" reg add "$subst" /v "${pair%%=*}" /t REG_SZ /d "${pair#*=}" /f >/dev/null 2>&1
  done
  "${WINE%/*}/wineserver" -w
  touch "$WINEPREFIX/.quillo-ready"
fi
# A program that crashes ends with its backtrace on the console instead of waiting behind Wine's crash
# dialog until a test's time-out.
if [ ! -f "$WINEPREFIX/.quillo-nocrashdialog" ]; then
  "$WINE" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  "${WINE%/*}/wineserver" -w
  touch "$WINEPREFIX/.quillo-nocrashdialog"
fi
# The private display has no window manager. Left "managed", every window Wine hides there waits two
# seconds for a manager to withdraw it; the tests ask for QUILLO_WINE_MANAGED=N, and Wine then places,
# frames and focuses the windows itself. `make run` keeps the usual mode (its walk-through clicks at
# places measured without Wine's own frames), and so does the caller's own display. The prefix's
# setting is changed only when it differs from the last run's.
managed=${QUILLO_WINE_MANAGED:-Y}
[ -n "$QUILLO_USER_DISPLAY" ] && managed=Y
if [ "$(cat "$WINEPREFIX/.quillo-managed" 2>/dev/null)" != "$managed" ]; then
  "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d "$managed" /f >/dev/null 2>&1
  "${WINE%/*}/wineserver" -w
  echo "$managed" >"$WINEPREFIX/.quillo-managed"
fi

"$@"
