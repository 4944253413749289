#!/usr/bin/env bash
# A run whose window manager does not end on TERM still ends, and leaves no server behind.
#   bash display-ends.sh SCRIPT CHECKER
set -uo pipefail
script="$1" checker="$2"
here="$(cd "$(dirname "$0")" && pwd)"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT

KORVANE_WINDOW_MANAGER="bash $here/manager-ignoring-term.sh" \
    timeout 60 bash "$script" "$checker" sh -c '"$1" && echo "$DISPLAY"' run "$checker" >"$out" 2>&1
status=$?
[ "$status" = 0 ] || { echo "the run ended with status $status: $(tr '\n' ' ' <"$out")"; exit 1; }
display="$(tail -n 1 "$out")"
[ ! -e "/tmp/.X${display#:}-lock" ] || { echo "the server of $display is still running"; exit 1; }
