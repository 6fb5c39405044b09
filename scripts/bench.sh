#!/usr/bin/env bash
# Runs every benchmark program of the build tree given as $1 under Wine ($WINE from wine-env.sh), then
# the chat server's native load benchmarks (plain, and beside hostile connections). The flood benchmark
# gets a reference chat server of its own, started before it and stopped after it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:?build directory}
native=${QUILLO_NATIVE:-$root/build/native}

fixture=
stop_server() {
  if [ -n "$fixture" ]; then
    "$root/scripts/test-chatserver.sh" stop "$fixture" || true
    rm -rf "$fixture"
    fixture=
  fi
}
trap stop_server EXIT

# The program talks to the server through Wine's drive Z:, which is the root of this file system.
run_with_server() {
  fixture=$(mktemp -d)
  "$root/scripts/test-chatserver.sh" start "$fixture"
  local rc=0
  "$WINE" "$1" "Z:$fixture" || rc=$?
  stop_server
  return "$rc"
}

shopt -s nullglob
for b in "$dir"/bench/*_bench.exe; do
  echo "== $(basename "$b" .exe)"
  case $(basename "$b") in
    chat_flood_bench.exe)
      if [ -x "$native/chatserver" ]; then
        run_with_server "$b"
      else
        echo "skipped: no chat server in $native"
      fi
      ;;
    *) "$WINE" "$b" ;;
  esac
done
for b in chat_load_bench chat_hostile_bench; do
  if [ -x "$native/$b" ]; then
    echo "== $b"
    "$native/$b"
  fi
done
