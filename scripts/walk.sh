# Shared by the walk-throughs of `make run` (sourced): finding the program's windows and saving
# screenshots. Expects $screens.

# Runs the command every half second until it succeeds, at most $1 times; fails when it never did.
poll() {
  local tries=$1
  shift
  for _ in $(seq "$tries"); do
    "$@" && return 0
    sleep 0.5
  done
  return 1
}
# Prints the id of the first visible window that xdotool finds with these arguments; fails when none.
first_window() {
  local id
  id=$(xdotool search --onlyvisible "$@" 2>/dev/null | head -n1 || true)
  [ -n "$id" ] && echo "$id"
}
# The same, waiting for it.
wait_window() {
  poll 120 first_window "$@" || { echo "run: no window for: $*" >&2; return 1; }
}
shot() {
  import -window root "$screens/$1.png"
  echo "screenshot: $screens/$1.png"
}
