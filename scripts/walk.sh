# Shared by the walk-throughs of `make run` (sourced): finding the program's windows and saving
# screenshots. Expects $screens.

# Prints the id of the first visible window that xdotool finds with these arguments, waiting for it.
wait_window() {
  local id
  for _ in $(seq 120); do
    id=$(xdotool search --onlyvisible "$@" 2>/dev/null | head -n1 || true)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.5
  done
  echo "run: no window for: $*" >&2
  return 1
}
shot() {
  import -window root "$screens/$1.png"
  echo "screenshot: $screens/$1.png"
}
