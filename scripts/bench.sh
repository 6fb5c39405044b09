#!/usr/bin/env bash
# Runs every benchmark program of the build tree given as $1 under Wine ($WINE from wine-env.sh), then
# the chat server's native load benchmark.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:?build directory}
shopt -s nullglob
for b in "$dir"/bench/*_bench.exe; do
  echo "== $(basename "$b" .exe)"
  "$WINE" "$b"
done
native=${QUILLO_NATIVE:-$root/build/native}
if [ -x "$native/chat_load_bench" ]; then
  echo "== chat_load_bench"
  "$native/chat_load_bench"
fi
