#!/usr/bin/env bash
# Runs a command with a terminal of its own as standard input (a detached
# tmux pane, on which nobody types) and its output collected in a file, then
# shows the output and ends with the command's exit status. Under Wine a
# program gets a console only when it starts on a terminal.
#
#   on_terminal.sh TIMEOUT_SECONDS COMMAND [ARGUMENT...]
set -euo pipefail
timeout_seconds=$1
shift
work="$(mktemp -d "${TMPDIR:-/tmp}/raffle-on-terminal.XXXXXX")"
socket="raffle-on-terminal-$$"
cleanup() {
    tmux -L "$socket" kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

printf '%q ' "$@" >"$work/command"
tmux -L "$socket" new-session -d -x 120 -y 40 \
    "bash $(printf '%q' "$work/command") >$(printf '%q' "$work/output") 2>&1; echo \$? >$(printf '%q' "$work/status")"
for ((tenths = 0; tenths < timeout_seconds * 10; ++tenths)); do
    [[ -e $work/status ]] && break
    sleep 0.1
done
cat "$work/output" 2>/dev/null || true
if [[ ! -e $work/status ]]; then
    echo "on_terminal.sh: the command did not end within $timeout_seconds seconds"
    exit 124
fi
exit "$(cat "$work/status")"
