#!/usr/bin/env bash
# Wine for the Windows build's tests. A template prefix is made once; every
# display that runs Windows programs gets a fresh copy of it (a wineserver
# takes its screen from the first display it meets). A session is one private
# Xvfb with such a prefix, started before a test run and stopped after it;
# `run` is the emulator that CTest puts in front of every Windows test program.
#
#   wine_test_session.sh template TEMPLATE        make the template if it is missing
#   wine_test_session.sh open TEMPLATE PREFIX     a fresh prefix, its server running on $DISPLAY
#   wine_test_session.sh close PREFIX             stop the prefix's server, remove the prefix
#   wine_test_session.sh start SESSION TEMPLATE   a private Xvfb and an open prefix
#   wine_test_session.sh run SESSION TEMPLATE PROGRAM [ARGUMENTS...]
#   wine_test_session.sh stop SESSION
set -euo pipefail
export WINEDEBUG=-all

# Every display that runs Windows programs has this size.
SCREEN=1280x1024x24

# NOTE: a new Wine process maps a page at the fixed address 0x7ffe0000 before
# anything else, and fails with status 1 and not a word (WINEDEBUG=-all hides
# "failed to map the shared user data: c0000018") when the loader's heap lies
# there. With address randomisation the kernel puts that heap anywhere in a
# gigabyte that holds the page, so about one start in three thousand failed,
# test programs, the game and their children alike. Without it the heap
# follows the loader, far below. Every Wine program of the tests starts so,
# and the programs they start inherit it.
unrandomized() { setarch "$(uname -m)" -R "$@"; }

# wineboot -i takes seconds and its prefix is hundreds of megabytes, so it
# runs once; a lock keeps concurrent callers from making it twice. It runs on
# a display of the sessions' size: the prefix keeps the monitors it saw, and a
# program that reads them before a session's desktop has looked at its own
# screen would otherwise see another one. A program that crashes under test
# ends as it would on a machine without a debugger, instead of waiting in Wine's.
# Wine's first start in a new prefix now and then fails on a busy machine, so
# a failed attempt is told with what it printed and made once more; the last
# attempt goes without a display, as every session's desktop writes its own
# screen into its copy soon after it starts.
make_template() {
    local template=$1
    mkdir -p "$(dirname "$template")"
    exec 9>"$template.lock"
    flock 9
    local attempt
    for attempt in own own none; do
        [ -f "$template/tarvish-template-ready" ] && break
        if fill_template "$template" "$attempt" >"$template.log" 2>&1 </dev/null; then
            touch "$template/tarvish-template-ready"
        else
            echo "Making the Wine template $template with display \"$attempt\" failed:" >&2
            cat "$template.log" >&2
        fi
    done
    flock -u 9
    exec 9>&-
    [ -f "$template/tarvish-template-ready" ]
}

# One attempt at the template, on a display of its own ("own") or without one
# ("none"); each step and what Wine prints go to the standard streams.
fill_template() (
    local template=$1 display=$2 screen="$1.display"
    rm -rf "$template"
    unset DISPLAY
    if [ "$display" = own ]; then
        echo "+ start_display $screen"
        start_display "$screen" || exit 1
        trap 'stop_display "$screen"' EXIT
        DISPLAY=$(cat "$screen/display")
        export DISPLAY
    fi
    export WINEPREFIX="$template"
    step unrandomized wineboot -i &&
        step unrandomized wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d '' /f &&
        step wineserver -w
)

# Runs a command after naming it, and names its exit status if it fails.
step() {
    echo "+ $*"
    "$@" || {
        local status=$?
        echo "exit status $status"
        return $status
    }
}

# Hard links make the copy cheap. NOTE: wineserver rewrites a registry file
# with several links in place, which would change the template and every
# other copy, so the registry files are copied for real.
open_prefix() {
    local template=$1 prefix=$2 linger=${3:--p}
    make_template "$template"
    rm -rf "$prefix"
    mkdir -p "$(dirname "$prefix")"
    cp -al "$template" "$prefix"
    rm -f "$prefix"/*.reg
    cp "$template"/*.reg "$prefix"/
    # A server that stays up (-p) spares every program its start. The first
    # program also starts Wine's own services, which keep the standard
    # streams they are given: ours go nowhere, so that no caller waits on them.
    WINEPREFIX="$prefix" wineserver "$linger" </dev/null >/dev/null 2>&1
    WINEPREFIX="$prefix" unrandomized wineboot </dev/null >/dev/null 2>&1
}

# A Wine process stuck in its own start (see run_in_session) outlives its
# server's end, so the Wine programs still running in the prefix are ended
# too (not the callers, which may have the prefix in their environment).
close_prefix() {
    local prefix=$1
    if [ -d "$prefix" ]; then
        WINEPREFIX="$prefix" wineserver -k </dev/null >/dev/null 2>&1 || true
        WINEPREFIX="$prefix" wineserver -w </dev/null >/dev/null 2>&1 || true
        local environment pid
        for environment in $(grep -lzxF "WINEPREFIX=$prefix" /proc/[0-9]*/environ 2>/dev/null); do
            pid=${environment#/proc/}
            pid=${pid%/environ}
            case $(readlink "/proc/$pid/exe") in
            */wine*) kill -KILL "$pid" 2>/dev/null || true ;;
            esac
        done
    fi
    rm -rf "$prefix"
}

session_alive() {
    local session=$1
    [ -f "$session/display" ] && [ -f "$session/xvfb.pid" ] && kill -0 "$(cat "$session/xvfb.pid")" 2>/dev/null
}

# A private Xvfb whose display name and process are kept in the folder DIR.
start_display() {
    local dir=$1
    mkdir -p "$dir"
    local fifo="$dir/display.fifo"
    rm -f "$fifo"
    mkfifo "$fifo"
    # A session of its own and none of our standard streams, so that CTest
    # does not wait for the server when the setup test that starts it ends.
    setsid Xvfb -displayfd 3 -screen 0 "$SCREEN" -nolisten tcp -noreset \
        3>"$fifo" </dev/null >/dev/null 2>&1 &
    echo $! >"$dir/xvfb.pid"
    local number
    if ! read -r -t 60 number <"$fifo"; then
        echo "Xvfb gave no display number" >&2
        stop_display "$dir"
        return 1
    fi
    rm -f "$fifo"
    echo ":$number" >"$dir/display"
}

stop_display() {
    local dir=$1
    if [ -f "$dir/xvfb.pid" ]; then
        local pid
        pid=$(cat "$dir/xvfb.pid")
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 1 100); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.05
        done
    fi
    rm -rf "$dir"
}

stop_session() {
    local session=$1
    close_prefix "$session/prefix"
    close_prefix "$session.listing"
    stop_display "$session"
}

start_session() {
    local session=$1 template=$2
    stop_session "$session"
    start_display "$session" || return 1
    DISPLAY=$(cat "$session/display") open_prefix "$template" "$session/prefix"
}

# NOTE: Wine's server (8.0) now and then crashes (SIGSEGV, "wineserver
# crashed, please enable coredumps") while several programs in it each start
# and end many child processes; every program of the session then waits for
# ever on the dead server, and new ones fail to start. Seen three times in
# minutes with twelve runs of the hundred-child test in one server, never in
# twelve servers of one run each. So a test that starts processes (its suite
# name tells) runs on a prefix and server of its own, on the session's display.
starts_processes() {
    local argument
    for argument in "$@"; do
        case $argument in --gtest_filter=*) ;; *) continue ;; esac
        [[ ${argument#--gtest_filter=} =~ ^[A-Za-z0-9]*(Process|Console|System|Shell|DeathTest|Clipboard)[A-Za-z0-9]*\. ]]
        return
    done
    return 1
}

# A process that Wine starts for the program inherits its standard error,
# and now and then one stays for good: a console host whose console child was
# ended while Wine was still setting it up waits in its own start forever.
# CTest would wait for the end of that stream until the test's limit, long
# after the program has ended. So the program writes into a file of the
# session's, which is followed onto the real output until the program ends.
run_in_session() {
    local session=$1 template=$2 folder
    shift 2
    if session_alive "$session"; then
        DISPLAY=$(cat "$session/display")
        export DISPLAY
        export WINEPREFIX="$session/prefix"
        folder=$session
    else
        # Outside a session (CTest lists the tests before any test runs):
        # a prefix of its own without a display is enough to list them. Its
        # server ends a few seconds after the program.
        local listing="$session.listing"
        unset DISPLAY
        open_prefix "$template" "$listing" -p3
        export WINEPREFIX="$listing"
        folder=$listing
    fi
    local own_prefix=""
    if starts_processes "$@" && [ "$folder" = "$session" ]; then
        own_prefix=$(mktemp -d "$session.own.XXXXXX")
        open_prefix "$template" "$own_prefix"
        export WINEPREFIX="$own_prefix"
    fi
    local output program status=0
    output=$(mktemp "$folder/output.XXXXXX")
    unrandomized wine "$@" <&0 >"$output" 2>&1 &
    program=$!
    tail -f -s 0.1 --pid="$program" "$output"
    wait "$program" || status=$?
    rm -f "$output"
    [ -z "$own_prefix" ] || close_prefix "$own_prefix"
    # Wine itself may end a program that never ran without a word.
    [ "$status" -eq 0 ] || echo "wine $1 ended with status $status" >&2
    exit $status
}

# Wine wants absolute prefixes.
absolute() { realpath -m "$1"; }

command=${1:-}
shift || true
case "$command" in
template) make_template "$(absolute "$1")" ;;
open) open_prefix "$(absolute "$1")" "$(absolute "$2")" ;;
close) close_prefix "$(absolute "$1")" ;;
start) start_session "$(absolute "$1")" "$(absolute "$2")" ;;
run)
    session=$(absolute "$1")
    template=$(absolute "$2")
    shift 2
    run_in_session "$session" "$template" "$@"
    ;;
stop) stop_session "$(absolute "$1")" ;;
*)
    echo "usage: $0 template|open|close|start|run|stop ..." >&2
    exit 2
    ;;
esac
