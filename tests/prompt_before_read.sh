#!/usr/bin/env bash
# Every prompt must reach the screen before the program waits for the
# answer, even when standard output is a pipe or a file and standard input
# stays open, as in `allele-mle | tee log` typed by hand. With the input held
# open and nothing sent, the first prompt must appear in full within a
# moment; after one answer, the next prompt must follow; once the input ends,
# the program must end with status 1.
#
# usage: prompt_before_read.sh PROGRAM
set -u
program=$1
source "$(dirname "$0")/held_input.sh"

# Waits up to five seconds for the output to equal $1 byte for byte.
expect_output() {
  printf '%s' "$1" >"$work/expected"
  for _ in $(seq 100); do
    cmp -s "$work/expected" "$work/out" && return 0
    sleep 0.05
  done
  return 1
}

first_prompt=$'\nEnter the total number of sampled hosts, M.\nIf you only know the number of infected hosts, enter zero\n->'
second_prompt=$'\n\nAll right then.  Enter the number of infected hosts\n->'

mkfifo "$work/in"
"$program" <"$work/in" >"$work/out" &
pid=$!
exec 3>"$work/in"  # held open: the input does not end

expect_output "$first_prompt" || fail "the first prompt did not reach the output while it waited"
kill -0 "$pid" 2>/dev/null || fail "it ended without waiting for M"

printf '0\n' >&3
expect_output "$first_prompt$second_prompt" ||
  fail "the prompt for N did not reach the output while it waited"
kill -0 "$pid" 2>/dev/null || fail "it ended without waiting for N"

exec 3>&-  # the input ends
expect_end 1 "the input ended"
