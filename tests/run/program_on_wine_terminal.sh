#!/usr/bin/env bash
# raffletest.exe run under Wine as a user runs it, on a terminal (a tmux
# pane) with a key typed at the end, and as a batch job runs it, with no
# console: the key's code is the exit status (q 113, Enter 13, Esc 27,
# Ctrl+C 3, cursor up 0), a missing data file ends the run with status 1
# without a key, and without a console the run ends by itself with status 0.
#
#   program_on_wine_terminal.sh EMULATOR RAFFLETEST_EXE
#
# The data file has no rows, so that a whole run takes a moment.
set -euo pipefail
emulator=$1
program=$2

work="$(mktemp -d "${TMPDIR:-/tmp}/raffle-wine-terminal.XXXXXX")"
socket="raffle-wine-terminal-$$"
cleanup() {
    tmux -L "$socket" kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# Waits up to $2 seconds for the file $1.
wait_for_file() {
    local tenths=$(($2 * 10))
    for ((i = 0; i < tenths; ++i)); do
        [[ -e $1 ]] && return 0
        sleep 0.1
    done
    return 1
}

# Waits up to $2 seconds for the terminal $1 to leave canonical input.
waits_for_key() {
    local tenths=$(($2 * 10))
    for ((i = 0; i < tenths; ++i)); do
        stty -a -F "$1" 2>/dev/null | grep -qw -- -icanon && return 0
        sleep 0.1
    done
    return 1
}

# run_with_key NAME TMUX_KEY EXPECTED_STATUS
run_with_key() {
    local name=$1 key=$2 expected=$3
    local directory="$work/$name"
    mkdir "$directory"
    printf '1 1 0\n' >"$directory/raffledata.txt"
    tmux -L "$socket" new-session -d -s "$name" -x 100 -y 30 -c "$directory" \
        "$emulator '$program'; echo \$? > exit-status"
    if ! wait_for_file "$directory/results.txt" 120; then
        fail "$name: no results.txt"
        return
    fi
    # Wine's console puts the terminal in raw mode (no canonical input) only
    # while a program reads the console, which this one does only in its key
    # wait: the key is typed once that has begun, as a keyboard would type it.
    local terminal
    terminal="$(tmux -L "$socket" display-message -p -t "$name" '#{pane_tty}')"
    if ! waits_for_key "$terminal" 120; then
        fail "$name: the key wait did not begin"
        return
    fi
    tmux -L "$socket" send-keys -t "$name" "$key"
    wait_for_file "$directory/exit-status" 60 || true
    if [[ ! -e $directory/exit-status ]]; then
        fail "$name: the run did not end"
        return
    fi
    local status
    status="$(cat "$directory/exit-status")"
    if [[ $status == "$expected" ]]; then
        echo "ok: $name gives $status"
    else
        fail "$name gives $status, not $expected"
    fi
}

run_with_key q q 113
run_with_key enter Enter 13
run_with_key escape Escape 27
run_with_key control-c C-c 3
run_with_key cursor-up Up 0

# A missing data file: its message, then status 1 at once, with no key wait.
directory="$work/no-data-file"
mkdir "$directory"
tmux -L "$socket" new-session -d -s no-data-file -x 100 -y 30 -c "$directory" \
    "$emulator '$program'; echo \$? > exit-status"
if wait_for_file "$directory/exit-status" 120 && [[ $(cat "$directory/exit-status") == 1 ]] &&
    [[ ! -e $directory/checkdata.txt ]]; then
    echo "ok: a missing data file gives 1 without a key"
else
    fail "a missing data file: status $(cat "$directory/exit-status" 2>/dev/null || echo none)"
fi

# No console: standard input from /dev/null, output to a file, a session of
# its own with no terminal.
directory="$work/no-console"
mkdir "$directory"
printf '1 1 0\n' >"$directory/raffledata.txt"
status=0
(cd "$directory" && timeout 120 setsid $emulator "$program" </dev/null >output.txt 2>&1) || status=$?
if [[ $status == 0 && -e $directory/results.txt ]] && grep -q '^Generating expectations' "$directory/output.txt"; then
    echo "ok: without a console the run ends by itself with status 0"
else
    fail "without a console: status $status (124: still waiting), output: $(head -c 300 "$directory/output.txt")"
fi

echo "$((7 - failures)) passed, $failures failed"
[[ $failures == 0 ]]
