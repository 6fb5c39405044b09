#!/usr/bin/env bash
# Runs one Windows program under the project's Wine environment: scripts/wine-run.sh prog.exe [args]
root=$(cd "$(dirname "$0")/.." && pwd)
exec "$root/scripts/wine-env.sh" sh -c '"$WINE" "$@"' wine-run "$@"
