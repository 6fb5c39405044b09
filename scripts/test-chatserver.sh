#!/usr/bin/env bash
# A reference chat server for the Windows tests and benchmarks, started natively beside them.
#   scripts/test-chatserver.sh start DIR   writes DIR/server.ini, starts the server on a free port of
#                                          127.0.0.1 and writes its port to DIR/port
#   scripts/test-chatserver.sh stop DIR    stops it
# The server is server/sample.ini with the test's own state folder; the moderator password is in
# DIR/password (the tests' Windows side reads both files through drive Z:). Beside it a static HTTP
# server serves the folder DIR/www on another free port, written to DIR/http-port: tests put the files
# they download there, each test in a subfolder of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=${QUILLO_NATIVE:-$root/build/native}
cmd=${1:?usage: test-chatserver.sh start|stop DIR}
dir=${2:?usage: test-chatserver.sh start|stop DIR}

stop() {
  local f
  for f in pid http-pid; do
    [ -f "$dir/$f" ] && kill -TERM "$(cat "$dir/$f")" 2>/dev/null || true
    rm -f "$dir/$f"
  done
  rm -f "$dir/port" "$dir/http-port"
}

# Waits for a line matching the pattern in the file and writes the port that ends it to $3.
wait_port() {
  local file=$1 pattern=$2 out=$3
  for _ in $(seq 100); do
    if grep -qE "$pattern" "$file" 2>/dev/null; then
      grep -oE "$pattern" "$file" | head -n1 | grep -oE '[0-9]+$' >"$out"
      return 0
    fi
    sleep 0.1
  done
  return 1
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
    # Every test program comes from 127.0.0.1, and the flood benchmark sends as fast as it is relayed.
    printf 'MaxConnectionsPerAddress = 1000\nInputRate = 0\n'
    printf '[moderation]\nPassword = %s\nMaxPasswordAttempts = 1000\nMaxPasswordAttemptsPerAddress = 1000\n' "$digest"
    printf '[messages]\nInterval = 0\n'
    printf '[pictures]\nFolder = %s\n' "$native/pictures"
    # Test programs run side by side against this one server: each that lists who is present keeps to a
    # channel of its own (the end-to-end conversation 0, the login window's count 1 and 2, private talks 3,
    # the moderation lists 4, votings 5).
    printf '[channel3]\nName = Личная комната\n'
    printf '[channel4]\nName = Модераторская\n'
    printf '[channel5]\nName = Голосование\n'
  } >"$dir/server.ini"
  # Detached from the caller, so a test runner's fixture step can end while the servers run on.
  setsid "$native/chatserver" --config "$dir/server.ini" --port 0 >"$dir/out" 2>"$dir/log" </dev/null &
  echo $! >"$dir/pid"
  mkdir -p "$dir/www"
  setsid python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$dir/www" >"$dir/http-out" 2>"$dir/http-log" </dev/null &
  echo $! >"$dir/http-pid"
  if ! wait_port "$dir/out" 'listening on 127\.0\.0\.1:[0-9]+' "$dir/port"; then
    echo "test-chatserver: the server did not start; see $dir/log" >&2
    stop
    return 1
  fi
  if ! wait_port "$dir/http-out" 'Serving HTTP on 127\.0\.0\.1 port [0-9]+' "$dir/http-port"; then
    echo "test-chatserver: the HTTP server did not start; see $dir/http-log" >&2
    stop
    return 1
  fi
}

case "$cmd" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
