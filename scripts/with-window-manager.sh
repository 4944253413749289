#!/usr/bin/env bash
# Runs a command on the current X display (xvfb-run sets DISPLAY) under a window manager, once the
# manager is seen to manage the display: JUCE's real windows die of X errors without one.
#   bash scripts/with-window-manager.sh CHECKER COMMAND [ARGUMENTS...]
# CHECKER is the built korvane_wm_check. KORVANE_WINDOW_MANAGER names another manager command
# (default: twm); its words are split as a shell would.
set -uo pipefail
checker="$1"; shift
manager="${KORVANE_WINDOW_MANAGER:-twm}"

log="$(mktemp)"
# The C locale keeps twm from warning about every fontset charset it lacks.
# shellcheck disable=SC2086
LC_ALL=C $manager >"$log" 2>&1 &
manager_pid=$!

stop() {
    kill "$manager_pid" 2>/dev/null
    wait "$manager_pid" 2>/dev/null
    rm -f "$log"
}

fail() {
    echo "the window manager did not start: $1" >&2
    stop
    exit 1
}

# What the manager said last before it went, in one line.
said() { grep -v -i 'warning' "$log" | tr -s ' \n' ' ' | cut -c1-300; }

reason="nothing was checked"
deadline=$((SECONDS + 10))
while [ "$SECONDS" -lt "$deadline" ]; do
    if ! kill -0 "$manager_pid" 2>/dev/null; then
        wait "$manager_pid"
        status=$?
        fail "'$manager' exited with status $status: $(said)"
    fi
    reason="$("$checker")" && break
    sleep 0.1
done
[ -z "$reason" ] || fail "'$manager' runs but after 10 s still $reason"

"$@"
status=$?
stop
exit $status
