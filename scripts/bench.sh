#!/usr/bin/env bash
# Runs every benchmark program of the build tree given as $1 under Wine ($WINE from wine-env.sh).
set -euo pipefail
dir=${1:?build directory}
shopt -s nullglob
for b in "$dir"/bench/*_bench.exe; do
  echo "== $(basename "$b" .exe)"
  "$WINE" "$b"
done
