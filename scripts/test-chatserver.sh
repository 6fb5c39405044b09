#!/usr/bin/env bash
# A reference chat server for the Windows tests and benchmarks, started natively beside them.
#   scripts/test-chatserver.sh start DIR   writes DIR/server.ini, starts the server on a free port of
#                                          127.0.0.1 and writes its port to DIR/port
#   scripts/test-chatserver.sh stop DIR    stops it
# The server is server/sample.ini with the test's own state folder; the moderator password is in
# DIR/password (the tests' Windows side reads both files through drive Z:).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=${QUILLO_NATIVE:-$root/build/native}
cmd=${1:?usage: test-chatserver.sh start|stop DIR}
dir=${2:?usage: test-chatserver.sh start|stop DIR}

stop() {
  [ -f "$dir/pid" ] || return 0
  kill -TERM "$(cat "$dir/pid")" 2>/dev/null || true
  rm -f "$dir/pid" "$dir/port"
}

start() {
  stop
  mkdir -p "$dir/state"
  local password=test-moderator
  printf '%s' "$password" >"$dir/password"
  local digest
  digest=$(printf '%s\n' "$password" | "$native/chatserver" --hash-password)
  {
    cat "$root/server/sample.ini"
    printf '\n[server]\nName = Тест\nStateFolder = %s\nLoginTimeout = 0\n' "$dir/state"
    printf '[moderation]\nPassword = %s\nMaxPasswordAttempts = 1000\n' "$digest"
    printf '[messages]\nInterval = 0\n'
    printf '[pictures]\nFolder = %s\n' "$native/pictures"
  } >"$dir/server.ini"
  # Detached from the caller, so a test runner's fixture step can end while the server runs on.
  setsid "$native/chatserver" --config "$dir/server.ini" --port 0 >"$dir/out" 2>"$dir/log" </dev/null &
  echo $! >"$dir/pid"
  for _ in $(seq 100); do
    if grep -qE 'listening on 127\.0\.0\.1:[0-9]+' "$dir/out" 2>/dev/null; then
      grep -oE 'listening on 127\.0\.0\.1:[0-9]+' "$dir/out" | grep -oE '[0-9]+$' >"$dir/port"
      return 0
    fi
    sleep 0.1
  done
  echo "test-chatserver: the server did not start; see $dir/log" >&2
  stop
  return 1
}

case "$cmd" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
