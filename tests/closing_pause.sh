#!/usr/bin/env bash
# The closing pause waits for the user's Enter. With standard input left
# open, the program must still be running after it has asked for Enter, and
# must end with status 0 once a line feed arrives.
#
# usage: closing_pause.sh PROGRAM
set -u
program=$1
source "$(dirname "$0")/held_input.sh"

mkfifo "$work/in"
"$program" <"$work/in" >"$work/out" &
pid=$!
exec 3>"$work/in"  # held open: the input does not end
printf '100\n1\n5\n' >&3

for _ in $(seq 100); do
  grep -q 'Press Enter to terminate program' "$work/out" && break
  sleep 0.05
done
grep -q 'Press Enter to terminate program' "$work/out" || fail "it never asked for Enter"
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "it ended without waiting for Enter"

printf '\n' >&3
expect_end 0 Enter
exec 3>&-
