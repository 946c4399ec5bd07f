# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# Shared by the end-to-end tests: an X server of the test's own, the real program started
# and driven as a user would, and checks that stop the test at the first failure.
#
# Each test is run as: bash TEST.sh PATH-TO-VANTIL
#
# Any command that fails ends the test as a failure, inside functions too, unless it is a
# condition (if, while, && or ||): a step needs no "|| fail" of its own, only where the
# message says more than the command does. A probe in $(...) (is there a window, what is
# on the clipboard) may fail: its empty answer is then what the check compares.

set -Eeuo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xsession.sh"

VANTIL=$(readlink -f "$1")
WORK=$(mktemp -d)
export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export HOME="$WORK/home"
mkdir -p "$HOME"
export LANG=C.UTF-8
unset LC_ALL LANGUAGE
PIDS=()

# Ends every process the test started: the program, the window manager, the X server.
cleanup_x() {
    local pid
    for pid in "${PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    # A bare "wait" would wait for the X server too.
    [ ${#PIDS[@]} -eq 0 ] || wait "${PIDS[@]}" 2>/dev/null || true
    PIDS=()
    xsession_stop
}

cleanup() {
    trap - ERR
    set +e
    cleanup_x
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    trap - ERR
    echo "FAIL: $*" >&2
    if [ -s "$WORK/err" ]; then
        echo "--- the program's standard error:" >&2
        cat "$WORK/err" >&2
    fi
    exit 1
}
# A step that failed without a message of its own: where, and what.
trap 'on_error $? "${BASH_SOURCE[0]##*/}:$LINENO" "$BASH_COMMAND"' ERR
on_error() {
    [ "$BASH_SUBSHELL" -gt 0 ] || fail "$2: \"$3\" ended with status $1"
}

pass() {
    echo "ok: $*"
}

# expect ACTUAL WANTED WHAT
expect() {
    [ "$1" = "$2" ] || fail "$3: got '$1', wanted '$2'"
    pass "$3"
}

# Polls a shell condition for up to $2 seconds (default 10).
wait_for() {
    local tries=$(( ${2:-10} * 20 ))
    while ! eval "$1"; do
        tries=$((tries - 1))
        [ $tries -gt 0 ] || return 1
        sleep 0.05
    done
}

# ended PID: the process has exited; it may still wait, a zombie, for the shell to reap it.
ended() {
    [ ! -d "/proc/$1" ] || grep -q '^State:[[:space:]]*Z' "/proc/$1/status" 2>/dev/null
}

# start_x DEPTH [nowm]: an Xvfb of 1024 x 768 at DEPTH bits, with openbox unless nowm.
start_x() {
    xsession_start "$@" || fail "no X session"
}

# start_vantil [OPTIONS] [--] [ARGUMENTS...]: starts the program with ARGUMENTS, standard
# error into $WORK/err, and waits for its window. Options:
#   --closed           standard output closed (else into $WORK/out)
#   --to FILE          standard output into FILE (a pipe, say) instead of $WORK/out
#   --in DIR           the working directory ($WORK unless told)
#   --program PATH     the program (the one under test unless told); "wine" takes the
#                      Windows program as its first argument
#   --env NAME=VALUE   set in the program's environment; --unset NAME takes one out
start_vantil() {
    local out="$WORK/out" dir="$WORK" program="$VANTIL" environment=()
    while [ $# -gt 0 ]; do
        case $1 in
            --closed) out= ;;
            --to) out=$2; shift ;;
            --in) dir=$2; shift ;;
            --program) program=$2; shift ;;
            --env) environment+=("$2"); shift ;;
            --unset) environment+=(-u "$2"); shift ;;
            --) shift; break ;;
            *) break ;;
        esac
        shift
    done
    : >"$WORK/out"
    if [ -z "$out" ]; then
        (cd "$dir" && exec env "${environment[@]}" "$program" "$@" >&- 2>"$WORK/err") &
    else
        (cd "$dir" && exec env "${environment[@]}" "$program" "$@" >"$out" 2>"$WORK/err") &
    fi
    VANTIL_PID=$!
    PIDS+=($VANTIL_PID)
    main_window >/dev/null
}

# Prints the id of the main window, waiting for it to be mapped.
main_window() {
    local id=
    # Polled rather than with --sync: a window going away meanwhile (the last program's,
    # under Wine) ends xdotool's wait with an X error.
    wait_for 'id=$(xdotool search --onlyvisible --name "^Vantil\$" 2>/dev/null | head -n 1); [ -n "$id" ]' 20 \
        || fail "the main window did not appear"
    echo "$id"
}

# pairs: standard output's lines read from standard input as "rgb(...) #..." pairs, whole ones
# only: a piece cut from the output may begin inside one, and the program may be writing the
# last one now. (The Windows program ends its lines with CR LF: the CR stays in the pair.)
pairs() {
    local hex='[0-9a-f][0-9a-f]'
    awk '/^rgb\([0-9]+,[0-9]+,[0-9]+\)\r?$/ { rgb = $0; next }
        /^#'"$hex$hex$hex"'\r?$/ && rgb { print rgb " " $0 } { rgb = "" }'
}

# The colour the program writes now: the last complete pair of lines once at least $1 bytes
# (default 16 KiB) more have come, so that what was written before a change is left behind.
colour_now() {
    local from
    from=$(stat -c %s "$WORK/out")
    wait_for "[ \$(stat -c %s '$WORK/out') -gt $((from + ${1:-16384})) ]" 10 \
        || fail "standard output stopped growing"
    tail -c 2048 "$WORK/out" | head -n -1 | pairs | tail -n 1
}

# The client area of window $1 on the screen, as "x,y,width,height". (xdotool's own
# getwindowgeometry adds the frame's offset once more under some window managers.)
client_area() {
    LC_ALL=C xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
        /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF } END { print x "," y "," w "," h }'
}

# The colour that the screen shows at X Y, as #rrggbb.
screen_pixel() {
    import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null \
        | sed -n 's/.* \(#[0-9A-Fa-f]\{6\}\).*/\1/p' | tr 'A-F' 'a-f'
}

# main_point X Y: the screen's place of X, Y in the main window's client area.
main_point() {
    local area
    IFS=, read -r -a area <<<"$(client_area "$(main_window)")"
    echo "$((area[0] + $1)) $((area[1] + $2))"
}

# The swatch's colour on the screen, at its middle (the swatch is 120 x 120 at 140, 5).
swatch() {
    # shellcheck disable=SC2046 # two numbers
    screen_pixel $(main_point 200 65)
}

# A click on the Help button (at 25, 90): at its left end, which a help window, once open,
# leaves free.
click_help() {
    # shellcheck disable=SC2046
    xdotool mousemove $(main_point 30 100) click 1
}

# Closes the main window as a user would, through the window manager, and checks that the
# program then ends with status 0.
close_vantil() {
    wmctrl -c Vantil || fail "wmctrl could not close the window"
    expect_end "closing the window ends the program with status 0"
}

# expect_end WHAT: the program ends within ten seconds, with status 0.
expect_end() {
    local status=0
    timeout 10 tail --pid="$VANTIL_PID" -f /dev/null || fail "the program did not end"
    wait "$VANTIL_PID" || status=$?
    expect "$status" 0 "$1"
}

# Gives the main window the keyboard, as a click on it would.
activate_main() {
    xdotool windowactivate --sync "$(main_window)" >/dev/null 2>&1
    wait_for '[ "$(xdotool getactivewindow 2>/dev/null)" = "$(main_window)" ]' \
        || fail "the main window could not be activated"
}

# Prints the ids of the mapped windows titled $1, or nothing.
windows_named() {
    xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true
}

# True while standard output is not growing (over half a second).
output_still() {
    local before
    before=$(stat -c %s "$WORK/out")
    sleep 0.5
    [ "$(stat -c %s "$WORK/out")" = "$before" ]
}

# whole_pairs FILE [crlf]: every line of FILE is part of a whole pair, "rgb(R,G,B)" and then
# the "#rrggbb" of the same colour, each line ending in LF (or CR LF), and the file ends at
# the end of a pair.
whole_pairs() {
    [ ! -s "$1" ] || [ "$(tail -c 1 "$1" | od -An -c | tr -d ' ')" = '\n' ] || return 1
    awk -v crlf="${2:-}" '
        crlf { if (sub(/\r$/, "") != 1) exit 1 }
        NR % 2 == 1 {
            if ($0 !~ /^rgb\([0-9]+,[0-9]+,[0-9]+\)$/) exit 1
            split(substr($0, 5, length($0) - 5), c, ",")
            want = sprintf("#%02x%02x%02x", c[1], c[2], c[3]); next
        }
        $0 != want { exit 1 }
        END { if (NR % 2) exit 1 }' "$1"
}

# stalled_reader SECONDS [BYTES]: a reader of the fifo $WORK/pipe that opens it at once,
# reads nothing for SECONDS, then copies what comes into $WORK/got (as READER_PID). With
# BYTES, that many zeros go into the pipe first and are skipped, so that a slow writer fills
# the pipe within seconds.
stalled_reader() {
    rm -f "$WORK/pipe"
    mkfifo "$WORK/pipe"
    (exec 3<"$WORK/pipe"; sleep "$1"; exec tail -c +$((${2:-0} + 1)) <&3 >"$WORK/got") &
    READER_PID=$!
    PIDS+=($READER_PID)
    if [ -n "${2:-}" ]; then
        head -c "$2" /dev/zero >"$WORK/pipe"
    fi
}

# expect_reproducible PART FILE...: the release files of PART (--linux or --windows) made
# twice, from the checkout $SOURCE copied into two folders of other names, as two people
# would build the same commit (at the time of its last commit): FILE... the same to the byte
# both times, and the SHA256SUMS beside them lists them and checks. The first copy's files
# stay in $WORK/one/dist.
expect_reproducible() {
    local part=$1 copy file
    shift
    for copy in one/vantil two/elsewhere; do
        mkdir -p "$WORK/$copy"
        (cd "$SOURCE" && git ls-files -z --cached --others --exclude-standard \
            | xargs -0 cp --parents -t "$WORK/$copy")
        SOURCE_DATE_EPOCH=$(git -C "$SOURCE" log -1 --format=%ct) \
            bash "$WORK/$copy/scripts/release.sh" "$part" "$WORK/${copy%/*}/dist" \
            >"$WORK/release.log" 2>&1 || fail "release.sh: $(cat "$WORK/release.log")"
    done
    for file in "$@"; do
        cmp "$WORK/one/dist/$file" "$WORK/two/dist/$file" || fail "$file differs between the two builds"
    done
    pass "built twice in two folders, $* are the same to the byte"
    (cd "$WORK/one/dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not check"
    expect "$(cut -d' ' -f3 "$WORK/one/dist/SHA256SUMS" | paste -sd' ')" "$*" \
        "SHA256SUMS lists them and checks"
}

EXPORT_FILE="$HOME/Desktop/exportColor.txt"

# expect_export PRINTF-FORMAT WHAT: the export file holds exactly these bytes.
expect_export() {
    [ -e "$EXPORT_FILE" ] || fail "$2: there is no export file"
    printf "$1" >"$WORK/expected"
    cmp -s "$WORK/expected" "$EXPORT_FILE" \
        || fail "$2: the file holds $(cat -A "$EXPORT_FILE"), wanted $(cat -A "$WORK/expected")"
    pass "$2"
}

# save_as NAME: S, then types NAME into the prompt and presses Enter.
save_as() {
    xdotool key s
    wait_for '[ -n "$(windows_named "Input Dialog")" ]' || fail "no name prompt after S"
    xdotool type --delay 20 "$1"
    xdotool key Return
    wait_for '[ -z "$(windows_named "Input Dialog")" ]' || fail "the name prompt stayed open"
}
