#!/usr/bin/env bash
# Starts QuilloSkin from the program folder given as $1 (environment from wine-env.sh). On a display of the
# caller's the editor runs until it is closed. On the private Xvfb a user opens the shipped Default.skn,
# looks at every page (build/screens/skin-<page>.png) and at the channel dialog, then closes the editor.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dist=${1:?program folder}
screens=$root/build/screens
mkdir -p "$screens"
cd "$dist"
if [ -n "${QUILLO_USER_DISPLAY:-}" ]; then
  "$WINE" QuilloSkin.exe
  exit
fi

. "$root/scripts/walk.sh"

"$WINE" QuilloSkin.exe &
app=$!
trap 'kill "$app" 2>/dev/null || true; "${WINE%/*}/wineserver" -k 2>/dev/null || true' EXIT
editor=$(wait_window --name 'Chat skin editor')
sleep 2
shot skin-new
# File, Open...: the system's open dialog takes the name of the shipped skin beside the program.
xdotool windowfocus --sync "$editor" 2>/dev/null || true
xdotool key --delay 200 alt+f Return
dialog=$(wait_window --name '^Open')
sleep 1
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
xdotool type --delay 50 'Default.skn'
xdotool key Return
wait_window --name '^Default\.skn - Chat skin editor' >/dev/null
sleep 1

# The page tabs run along the top of the client area, which lies at the bottom of the window, centred
# (the caption and the menu bar above it, 421 x 372 inside the frame).
eval "$(xdotool getwindowgeometry --shell "$editor")"
client_x=$((X + (WIDTH - 421) / 2)) client_y=$((Y + HEIGHT - (WIDTH - 421) / 2 - 372))
xdotool mousemove --sync $((client_x + 15)) $((client_y + 10)) click 1
sleep 1
for page in chat sounds tray fire borders buttons editors misc menu; do
  shot "skin-$page"
  # The tab control has the focus: the right arrow key shows the next page.
  xdotool key Right
  sleep 1
done

# File, Assign to channel...: the chat's channels, from the folder's Channels.ini.
xdotool key --delay 200 alt+f Down Down Down Return
chans=$(wait_window --name '^Channel list$')
sleep 1
shot skin-channels
# "Cancel" (the bottom right button of the client area) closes it without assigning anything.
xdotool windowfocus --sync "$chans" 2>/dev/null || true
eval "$(xdotool getwindowgeometry --shell "$chans")"
xdotool mousemove --sync $((X + WIDTH - 45)) $((Y + HEIGHT - 20)) click 1
no_channel_dialog() { [ -z "$(xdotool search --onlyvisible --name '^Channel list$' 2>/dev/null)" ]; }
closed=no
poll 20 no_channel_dialog && closed=yes
echo "channel dialog closed: $closed"
