#!/usr/bin/env bash
# Runs a command on a virtual X display of its own, under a window manager: JUCE's real windows
# die of X errors without one.
#   bash scripts/with-display.sh CHECKER COMMAND [ARGUMENTS...]
# CHECKER is the built korvane_wm_check. KORVANE_WINDOW_MANAGER names another manager command
# (default: twm with no menus or bindings); its words are split as a shell would. KORVANE_FIRST_DISPLAY is the number the
# first attempt starts looking from (default: a random one).
#
# Other runs may start displays on the same machine at the same moment (xvfb-run -a races on the
# number: two runs pick the same one and one of them talks to a server that is not its own). So a
# number counts as ours only once the server we started holds its lock and answers a client
# carrying our cookie; a display that fails any step is dropped and a fresh one tried, a few
# times, before the run stops with one line saying why.
set -uo pipefail
checker="$1"; shift
attempts=5

workdir="$(mktemp -d -t korvane-display.XXXXXX)"
export XAUTHORITY="$workdir/Xauthority"
touch "$XAUTHORITY"

# twm as Debian configures it waits on a click twice: its menus open on a press on the root window
# and hold the pointer until a later click, and a window that asks for no place is placed by hand,
# with the server grabbed. One stray click of a test outside its window, or one window closed
# before twm saw it mapped, would leave every later test at twm's mercy. The tests' twm keeps the
# look of Debian's configuration (fonts, and so the frame every window gets), binds nothing,
# places every window itself and never grabs the server; its focus still follows the pointer.
{
    grep -E '^(RestartPreviousState|DecorateTransients|[A-Za-z]*Font) ' /etc/X11/twm/system.twmrc 2>/dev/null
    printf '%s\n' NoGrabServer RandomPlacement
} >"$workdir/twmrc"
manager="${KORVANE_WINDOW_MANAGER:-twm -f $workdir/twmrc}"
server_pid=""
manager_pid=""

# Ends a child and reaps it. twm can leave a TERM unheeded (seen: a run waited on it for half an
# hour), so the wait is bounded and ends in KILL.
end_process() {
    local pid="$1" tenths=0
    kill "$pid" 2>/dev/null
    while kill -0 "$pid" 2>/dev/null && [ "$tenths" -lt 50 ]; do
        sleep 0.1
        tenths=$((tenths + 1))
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}

# Ends the manager and the server, so the server's lock is gone on return.
stop_display() {
    if [ -n "$manager_pid" ]; then
        end_process "$manager_pid"
        manager_pid=""
    fi
    if [ -n "$server_pid" ]; then
        end_process "$server_pid"
        server_pid=""
    fi
}
trap 'stop_display; rm -rf "$workdir"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Whether any server on this machine seems to use display number N: a lock file, a socket file or
# an abstract socket (which a server in another container on the same network can hold).
in_use() {
    [ -e "/tmp/.X$1-lock" ] || [ -e "/tmp/.X11-unix/X$1" ] \
        || grep -q "@/tmp/.X11-unix/X$1\$" /proc/net/unix 2>/dev/null
}

# The first number from N up that no server seems to use.
free_number() {
    local n="$1"
    while in_use "$n"; do n=$((n + 1)); done
    echo "$n"
}

# What a program said, in one line.
said() { grep -v -i 'warning' "$1" | tr -s ' \n' ' ' | cut -c1-300; }

# Starts a server on a free number; leaves DISPLAY naming it, or sets reason and fails.
start_server() {
    local n lock ready=0
    # A random start, so runs starting together rarely meet.
    n="$(free_number "${first:-$((100 + RANDOM % 800))}")"
    first=""
    export DISPLAY=":$n"
    if ! xauth -q add "$DISPLAY" . "$(mcookie)" 2>"$workdir/xauth.log"; then
        reason="the virtual display did not start: xauth could not store a cookie: $(said "$workdir/xauth.log")"
        return 1
    fi
    Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp -auth "$XAUTHORITY" >"$workdir/server.log" 2>&1 &
    server_pid=$!
    local deadline=$((SECONDS + 10))
    while [ "$SECONDS" -lt "$deadline" ]; do
        if ! kill -0 "$server_pid" 2>/dev/null; then
            wait "$server_pid" 2>/dev/null
            server_pid=""
            reason="the virtual display did not start: Xvfb on $DISPLAY exited: $(said "$workdir/server.log")"
            return 1
        fi
        # Another server that took this number first would answer our clients too: the lock
        # must name ours.
        lock="$(tr -d ' \n' 2>/dev/null <"/tmp/.X$n-lock")"
        if [ "$lock" = "$server_pid" ] && timeout 5 "$checker" --display-only >/dev/null; then
            ready=1
            break
        fi
        sleep 0.1
    done
    if [ "$ready" = 0 ]; then
        reason="the virtual display did not start: Xvfb on $DISPLAY did not answer within 10 s"
        return 1
    fi
}

# Starts the window manager and waits until it manages the display, or sets reason and fails.
start_manager() {
    # The C locale keeps twm from warning about every fontset charset it lacks.
    # shellcheck disable=SC2086
    LC_ALL=C $manager >"$workdir/manager.log" 2>&1 &
    manager_pid=$!
    local status why="nothing was checked" deadline=$((SECONDS + 10))
    while [ "$SECONDS" -lt "$deadline" ]; do
        if ! kill -0 "$manager_pid" 2>/dev/null; then
            wait "$manager_pid"
            status=$?
            manager_pid=""
            reason="the window manager did not start: '$manager' exited with status $status: $(said "$workdir/manager.log")"
            return 1
        fi
        why="$(timeout 5 "$checker")" && return 0
        sleep 0.1
    done
    reason="the window manager did not start: '$manager' runs but after 10 s still $why"
    return 1
}

reason=""
first="${KORVANE_FIRST_DISPLAY:-}"
for _ in $(seq "$attempts"); do
    if start_server && start_manager; then
        "$@"
        exit $?
    fi
    stop_display
done
echo "$reason" >&2
exit 1
