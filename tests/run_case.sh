#!/usr/bin/env bash
# Runs the program on one whole-program case and compares what a user sees:
# the complete standard output, the exit status, and an empty standard error.
# On a difference it shows a diff in which tabs read ^I and line ends $.
#
# usage: run_case.sh PROGRAM INPUT EXPECTED_OUTPUT EXPECTED_STATUS
# RUN_WITH, when set, is a command the program is run under (valgrind, say).
set -u
program=$1 input=$2 expected=$3 expected_status=$4
read -ra run_with <<<"${RUN_WITH-}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

timeout 60 "${run_with[@]}" "$program" <"$input" >"$work/stdout" 2>"$work/stderr"
status=$?

failed=0
if ! cmp -s "$expected" "$work/stdout"; then
  echo "standard output differs (- expected, + actual):"
  diff -u --label expected --label actual <(cat -A "$expected") <(cat -A "$work/stdout")
  failed=1
fi
if [[ $status != "$expected_status" ]]; then
  echo "exit status: expected $expected_status, got $status"
  [[ $status == 124 ]] && echo "(the program did not end within 60 seconds)"
  failed=1
fi
if [[ -s $work/stderr ]]; then
  echo "standard error should be empty, but holds:"
  cat -A "$work/stderr"
  failed=1
fi
exit $failed
