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

# Each run, once its display answers, holds it until every run holds one (or 60 s have passed):
# the displays compared were all held at once. A loaded machine can start the runs far apart, and
# a number the first run has already given back may rightly serve a later one.
hold='"$1" || exit 1
echo "$DISPLAY"
touch "$2/holds.$3"
for _ in $(seq 600); do
    [ "$(ls "$2" | grep -c "^holds\.")" -ge "$4" ] && exit 0
    sleep 0.1
done
echo "not every run held a display within 60 s" >&2
exit 1'

for i in $(seq "$runs"); do
    KORVANE_FIRST_DISPLAY="$first" bash "$script" "$checker" \
        sh -c "$hold" run "$checker" "$out" "$i" "$runs" >"$out/$i" 2>&1 &
done

failed=0
for job in $(jobs -p); do
    wait "$job" || failed=1
done
for i in $(seq "$runs"); do
    echo "run $i: $(tr '\n' ' ' <"$out/$i")"
done
[ "$failed" = 0 ] || { echo "a run did not get a managed display"; exit 1; }
distinct="$(cat "$out"/[0-9]* | sort -u | wc -l)"
[ "$distinct" = "$runs" ] || { echo "$runs runs shared $distinct displays"; exit 1; }
