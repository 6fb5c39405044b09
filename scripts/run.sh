#!/usr/bin/env bash
# Assembles the program folder dist/ from the build tree given as $1 and starts QuilloChat under Wine
# (environment from wine-env.sh). On a display of the caller's the program runs until it is closed; on the
# private Xvfb it runs until its window is up, a screenshot is saved in build/screens/, and it is stopped.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:?build directory}
# QuilloSkin instead of QuilloChat: `make run APP=QuilloSkin`.
program=${2:-QuilloChat}
dist=$root/dist
screens=$root/build/screens
mkdir -p "$dist" "$screens"
cp "$dir/chat/QuilloChat.exe" "$dir/editor/QuilloSkin.exe" "$dist/"
# The program's own skins and window masks, drawn at build, and its language files.
cp "$dir"/gen/skins/*.skn "$dir"/gen/skins/*.msk "$dir"/gen/lang/*.lan "$dist/"
# The shipped 32-bit program goes beside it when it was built separately.
if [ -f "$root/build/win-i686/chat/QuilloChat.exe" ] && [ "$dir" != "$root/build/win-i686" ]; then
  mkdir -p "$dist/win32" && cp "$root/build/win-i686/chat/QuilloChat.exe" "$root/build/win-i686/editor/QuilloSkin.exe" \
    "$dir"/gen/skins/*.skn \
    "$dir"/gen/skins/*.msk "$dir"/gen/lang/*.lan "$dist/win32/"
fi

# Pictures of the log view (each background mode, a selection with a hovered link), of the main window
# in each shipped skin and of the focus marks on its actions button and users list in each skin, for
# people to look at.
# Wine sees the Linux root as drive Z:.
shots="Z:$(printf '%s' "$screens" | tr / '\\')"
for t in "logview/logview_view_tests:*BackgroundModes*" "logview/logview_select_tests:*PictureOfASelection*" \
         "tests/chat_tests:*PicturesOfTheMainWindow*:*TheFocusMarkOnTheActionsButton*:*FramesItsFocusedRow*"; do
  exe="$dir/${t%%:*}.exe"
  [ -x "$exe" ] && QUILLO_SCREENS="$shots" "$WINE" "$exe" --gtest_filter="${t#*:}" >/dev/null 2>&1 || true
done
for f in "$screens"/logview-*.bmp "$screens"/chat-main-*.bmp "$screens"/chat-focus-*.bmp; do
  [ -f "$f" ] && convert "$f" -alpha off "${f%.bmp}.png" && rm -f "$f"
done

# Headless, the walk-through starts as a first start of a fresh installation: no settings yet, no vote
# cast from this computer; the user holds the demo network's moderator password (server/README.md).
if [ -z "${QUILLO_USER_DISPLAY:-}" ]; then
  rm -f "$dist/quillochat.ini" "$WINEPREFIX/drive_c/windows/quillochatvo.ini"
  "$WINE" reg delete 'HKCU\Software\QuilloChats' /f >/dev/null 2>&1 || true
  printf '[general]\r\npassword=quillo-moderator\r\n' >"$dist/moderat.ini"
fi

# The local chat network the program folder's lists point at; stopped however this script ends.
"$root/server/demo.sh" start "$dist"
trap '"$root/server/demo.sh" stop' EXIT

if [ "$program" = QuilloSkin ]; then
  "$root/scripts/run-skin.sh" "$dist"
  exit
fi

cd "$dist"
if [ -n "${QUILLO_USER_DISPLAY:-}" ]; then
  "$WINE" QuilloChat.exe
  exit
fi

. "$root/scripts/walk.sh"
# A visible window of the program other than the given one (the next window of a walk-through).
other_window() {
  local id
  id=$(xdotool search --onlyvisible --class quillochat 2>/dev/null | grep -vx "$1" | head -n1 || true)
  [ -n "$id" ] && echo "$id"
}
wait_window_other_than() {
  poll 120 other_window "$1" || { echo "run: no window after $1" >&2; return 1; }
}
# Whether the given window is the program's only visible one (the dialogs before have gone).
only_window() { [ -z "$(xdotool search --onlyvisible --class quillochat 2>/dev/null | grep -vx "$1" || true)" ]; }
wait_alone() {
  poll 60 only_window "$1" || { echo "run: windows still open beside $1" >&2; return 1; }
}
stop_app() {
  kill "$app" 2>/dev/null || true
  "${WINE%/*}/wineserver" -k 2>/dev/null || true
}

"$WINE" QuilloChat.exe &
app=$!
# First start: the program asks for the language before anything else.
prompt=$(wait_window --class quillochat)
sleep 1
shot run-language
# The user picks Russian with the keyboard, as anybody would: "r" jumps to russian.lan, Enter confirms.
xdotool windowfocus --sync "$prompt" 2>/dev/null || true
xdotool key --delay 150 r Return

# The login window, shaped by its mask, counts the people in each channel beside the channel names.
login=$(wait_window_other_than "$prompt")
sleep 3
shot run-login
eval "$(xdotool getwindowgeometry --shell "$login")"
# Places in the login window (its layout with the default skin: 252 x 279).
at() { xdotool mousemove --sync $((X + $1)) $((Y + $2)) click 1; sleep 0.5; }
# The update button: new lists over HTTP and the portraits the installation lacks from the picture service.
at 126 254
updating=$(wait_window --name 'Обновление')
sleep 6
shot run-update
# The update changed things, so its window stays open until the user closes it.
xdotool windowfocus --sync "$updating" 2>/dev/null || true
xdotool key alt+F4
sleep 2
# A portrait two further down the list, another colour, a nickname; then in. A click drops a picker's list
# down; Esc folds it again and the arrow keys step through the pictures.
# The first click on the title band makes the window active again after the update window.
at 126 20
at 60 88
xdotool key Escape Down Down
sleep 0.5
at 175 88
xdotool key Escape Down Down Down
sleep 0.5
at 126 146
xdotool key Home shift+End
xdotool type --delay 80 'Гость'
at 68 229
# The main window connects to the channel's server; its caption names the version once connected.
main=$(wait_window --name 'v1\.17')
sleep 2
shot run-connected
echo "caption: $(xdotool getwindowname "$main")"

eval "$(xdotool getwindowgeometry --shell "$main")"
# The keyboard alone: from the input box Shift+Tab goes back over the users list to the actions button,
# which shows the focus mark.
xdotool mousemove --sync $((X + WIDTH / 3)) $((Y + HEIGHT - 42)) click 1
sleep 0.5
xdotool key --delay 200 shift+Tab shift+Tab
sleep 0.5
shot run-focus
# The user clicks into the input box at the bottom of the window, types a line and presses Enter; the line
# shows when the server returns it, among what the residents say meanwhile.
xdotool mousemove --sync $((X + WIDTH / 3)) $((Y + HEIGHT - 42)) click 1
sleep 0.5
xdotool key Home shift+End
xdotool type --delay 80 'Всем привет! Кто здесь?'
xdotool key Return
sleep 20
shot run-conversation

# A second line, so the pop list of recent lines has two; Alt+Down in the input box opens it.
xdotool type --delay 80 'Как настроение?'
xdotool key Return
sleep 2
xdotool key alt+Down
sleep 1
shot run-poplist
xdotool key Escape
sleep 0.5
# The log's menu on a right click in the log (the first click makes the main window active again).
xdotool mousemove --sync $((X + WIDTH / 3)) $((Y + HEIGHT / 2)) click 1
sleep 0.5
xdotool click 3
sleep 1
shot run-menu-log
xdotool key Escape
sleep 0.5
# The users menu, drawn in the skin's look, on the first person of the list; its third entry opens a
# private talk with that person, who answers.
xdotool mousemove --sync $((X + WIDTH - 100)) $((Y + 130)) click 3
sleep 1
shot run-menu-users
xdotool key Down Down Down Return
sleep 2
# The talk window is the new visible window of the program that is taller than a hint; the user clicks
# into its input line at the bottom.
for w in $(xdotool search --onlyvisible --class quillochat 2>/dev/null); do
  [ "$w" = "$main" ] && continue
  eval "$(xdotool getwindowgeometry --shell "$w" | sed 's/^/P/')"
  if [ "$PHEIGHT" -gt 150 ]; then
    xdotool mousemove --sync $((PX + PWIDTH / 2)) $((PY + PHEIGHT - 14)) click 1
    sleep 0.5
    break
  fi
done
xdotool type --delay 80 'Привет! Как дела?'
xdotool key Return
sleep 7
shot run-private
xdotool key alt+F4
sleep 1
# Ctrl+F in the main window: the search window finds a link the residents gave. (A Latin word: typing
# Cyrillic through xdotool now and then drops a letter, and a search for a word nobody said finds nothing.)
xdotool mousemove --sync $((X + WIDTH / 3)) $((Y + HEIGHT - 42)) click 1
sleep 0.5
xdotool key ctrl+f
sleep 2
xdotool key Home shift+End
xdotool type --delay 80 'example'
xdotool key Return
sleep 1
shot run-search
xdotool key Escape
sleep 0.5

# The actions button between the log and the logo opens its menu; its last entry is the voting the
# residents' moderator started. The window asks the server for it and offers its options.
actions() {
  xdotool mousemove --sync $((X + 491)) $((Y + 82)) click 1
  sleep 1
}
actions
xdotool key Up Return
wait_window_other_than "$main" >/dev/null
sleep 2
# Alt+Down drops the list of options.
xdotool key alt+Down
sleep 1
shot run-voting
# The first option (Enter takes it and folds the list), and Enter votes. A computer that never voted in
# this channel only starts its record of votes: the program says so and sends nothing.
xdotool key Down Return
sleep 0.5
xdotool key Return
sleep 1.5
shot run-voting-first
xdotool key Return
wait_alone "$main"
# A moderator starts a voting of their own: the log menu's last entry opens the editor, one line for
# the question and one per option. The first click makes the main window active again.
log_menu() {
  xdotool mousemove --sync $((X + WIDTH / 3)) $((Y + HEIGHT / 2)) click 1
  sleep 0.5
  xdotool click 3
  sleep 1
}
log_menu
xdotool key Up Return
editor=$(wait_window_other_than "$main")
sleep 1
xdotool type --delay 60 'Куда поедем летом?'
xdotool key Return
xdotool type --delay 60 'На море'
xdotool key Return
xdotool type --delay 60 'В горы'
sleep 0.5
shot run-newvoting
# Its OK button, at the right end of the hint bar beside Cancel.
eval "$(xdotool getwindowgeometry --shell "$editor" | sed 's/^/E/')"
xdotool mousemove --sync $((EX + EWIDTH - 124)) $((EY + 18)) click 1
wait_alone "$main"
sleep 1
# This voting is new: the vote counts. Then the results, the middle entry of the actions menu, in the log.
actions
xdotool key Up Return
wait_window_other_than "$main" >/dev/null
sleep 2
xdotool key Down Return
wait_alone "$main"
sleep 1
actions
xdotool key Up Up Return
sleep 2
shot run-vote-results
# The server's messages, the fourth entry from the bottom of the log menu: the moderator's list.
log_menu
xdotool key Up Up Up Up Return
wait_window_other_than "$main" >/dev/null
sleep 2
shot run-msglist
xdotool key Escape
sleep 1
# A flood: a band of flooders comes into the café, is greeted, and says 4,000 lines of eleven rows each at
# once, some 800,000 pixels of log: the log's scroll step grows from 10 pixels to about 25. The log follows
# to its end and shows the newest lines at its bottom. Sixteen flooders, as the server takes some 250 lines
# from each at once and then slows them; the demo's stop ends them too.
demo_dir=${QUILLO_DEMO:-$root/build/demo}
port_a=$(grep -oE 'listening on 127\.0\.0\.1:[0-9]+' "$demo_dir/server-a.out" | head -n1 | grep -oE '[0-9]+$')
"${QUILLO_NATIVE:-$root/build/native}/chatresidents" --port "$port_a" --channel 0 --flood 4000 \
  --names "Флудер,Спамер,Бот,Эхо,Попугай,Болтун,Шумный,Громкий,Трещотка,Балабол,Сорока,Дятел,Гудок,Звонок,Кукушка,Мегафон" \
  >"$demo_dir/flood.out" 2>"$demo_dir/flood.log" &
flood=$!
echo "flood $flood" >>"$demo_dir/pids"
poll 120 grep -q 'relayed all' "$demo_dir/flood.out" || { echo "run: the flood did not end" >&2; exit 1; }
cat "$demo_dir/flood.out"
# The program reads and shows them in a second or two.
sleep 4
shot run-flood
kill "$flood" 2>/dev/null || true
stop_app

# The tray. This display has no notification area, so the next start runs in a Wine desktop with a taskbar
# (windows there are X child windows: their places come from xwininfo's absolute coordinates).
place() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
                           /Width:/ {w = $2} /Height:/ {h = $2} END {print "X=" x " Y=" y " WIDTH=" w " HEIGHT=" h}'
}
geometry() { xdotool getwindowgeometry --shell "$1"; }
# Starts the program (the command after the first argument) and enters the channel with the login
# window's choices as they stand; the first argument reads a window's place. Sets $main.
start_and_enter() {
  local where=$1
  shift
  "$WINE" "$@" &
  app=$!
  login=$(wait_window --class quillochat)
  sleep 1
  eval "$($where "$login")"
  at 68 229
  main=$(wait_window --name 'v1\.17')
}
eval "$(xdotool getdisplaygeometry --shell)"
screen_w=$WIDTH screen_h=$HEIGHT
start_and_enter place explorer /desktop=shell,${screen_w}x${screen_h} QuilloChat.exe
sleep 3
# The icon sits at the right end of the taskbar; a right click opens its menu, the third entry of which
# opens the keyhole.
tray_x=$((screen_w - 11)) tray_y=$((screen_h - 11))
xdotool mousemove --sync $tray_x $tray_y click 3
sleep 1
shot run-tray-menu
menu=$(xwininfo -root -tree | awk '/"quillochat.exe"/ && $0 !~ / 1x1\+/ {print $1; exit}')
eval "$(place "$menu")"
at 40 43
wait_window_other_than "$main" >/dev/null
# The main window's minimise button sends it to the tray; the keyhole stays on top and follows the channel.
eval "$(place "$main")"
xdotool mousemove --sync $((X + WIDTH - 45)) $((Y + 11)) click 1
sleep 12
shot run-keyhole
# The keyhole shown now is the replacement made when the program went to the tray.
echo "keyhole: $(xdotool getwindowname "$(wait_window_other_than "$main")")"
stop_app

# The channel's own server goes down; the next start says so in the log and finds the other server.
demo_pids=${QUILLO_DEMO:-$root/build/demo}/pids
kill "$(awk '$1 == "server-a" { print $2 }' "$demo_pids")" 2>/dev/null || true
start_and_enter geometry QuilloChat.exe
sleep 2
shot run-failover
echo "caption: $(xdotool getwindowname "$main")"
stop_app
