#!/usr/bin/env bash
# Several test runs on one machine start virtual displays at the same moment, all looking from the
# same number: each must end up on a display of its own, managed, or say why not.
#   bash concurrent-displays.sh SCRIPT CHECKER
set -uo pipefail
script="$1" checker="$2"
runs=4
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
first=$((2000 + RANDOM % 1000))

for i in $(seq "$runs"); do
    # Each run holds its display a moment, so the others meet it while they start.
    KORVANE_FIRST_DISPLAY="$first" bash "$script" "$checker" \
        sh -c '"$1" && echo "$DISPLAY" && sleep 1' run "$checker" >"$out/$i" 2>&1 &
done

failed=0
for job in $(jobs -p); do
    wait "$job" || failed=1
done
for i in $(seq "$runs"); do
    echo "run $i: $(tr '\n' ' ' <"$out/$i")"
done
[ "$failed" = 0 ] || { echo "a run did not get a managed display"; exit 1; }
distinct="$(cat "$out"/* | sort -u | wc -l)"
[ "$distinct" = "$runs" ] || { echo "$runs runs shared $distinct displays"; exit 1; }
