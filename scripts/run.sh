#!/usr/bin/env bash
# Assembles the program folder dist/ from the build tree given as $1 and starts QuilloChat under Wine
# (environment from wine-env.sh). On a display of the caller's the program runs until it is closed; on the
# private Xvfb it runs until its window is up, a screenshot is saved in build/screens/, and it is stopped.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:?build directory}
dist=$root/dist
screens=$root/build/screens
mkdir -p "$dist" "$screens"
cp "$dir/chat/QuilloChat.exe" "$dist/"
# The program's own skins and window masks, drawn at build.
cp "$dir"/gen/skins/*.skn "$dir"/gen/skins/*.msk "$dist/"
# The shipped 32-bit program goes beside it when it was built separately.
if [ -f "$root/build/win-i686/chat/QuilloChat.exe" ] && [ "$dir" != "$root/build/win-i686" ]; then
  mkdir -p "$dist/win32" && cp "$root/build/win-i686/chat/QuilloChat.exe" "$dir"/gen/skins/*.skn \
    "$dir"/gen/skins/*.msk "$dist/win32/"
fi

# Pictures of the log view (each background mode, a selection with a hovered link) and of the main window
# in each shipped skin, for people to look at.
# Wine sees the Linux root as drive Z:.
shots="Z:$(printf '%s' "$screens" | tr / '\\')"
for t in "logview/logview_view_tests:*BackgroundModes*" "logview/logview_select_tests:*PictureOfASelection*" \
         "tests/chat_tests:*PicturesOfTheMainWindow*"; do
  exe="$dir/${t%%:*}.exe"
  [ -x "$exe" ] && QUILLO_SCREENS="$shots" "$WINE" "$exe" --gtest_filter="${t#*:}" >/dev/null 2>&1 || true
done
for f in "$screens"/logview-*.bmp "$screens"/chat-main-*.bmp; do
  [ -f "$f" ] && convert "$f" -alpha off "${f%.bmp}.png" && rm -f "$f"
done

# The local chat network the program folder's lists point at; stopped however this script ends.
"$root/server/demo.sh" start "$dist"
trap '"$root/server/demo.sh" stop' EXIT

cd "$dist"
if [ -n "${QUILLO_USER_DISPLAY:-}" ]; then
  "$WINE" QuilloChat.exe
  exit
fi

"$WINE" QuilloChat.exe &
app=$!
# Wait for the main window (its caption says it is connecting).
for _ in $(seq 120); do
  if xdotool search --name 'Переговорник' >/dev/null 2>&1; then break; fi
  sleep 0.5
done
sleep 2
import -window root "$screens/chat-main.png"
echo "screenshot: $screens/chat-main.png"
kill "$app" 2>/dev/null || true
"${WINE%/*}/wineserver" -k 2>/dev/null || true
