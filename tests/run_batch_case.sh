#!/usr/bin/env bash
# Runs allele-mle-batch (or allele-mle-plan) on one whole-program case in the
# cases' directory and compares its standard output and standard error, byte
# for byte, with NAME.out and NAME.err (NAME is the case up to its first dot;
# a missing file stands for nothing), and its exit status. On a difference it
# shows a diff in which tabs read ^I and line ends $.
#
# usage: run_batch_case.sh PROGRAM CASE_DIR CASE STATUS STDIN [ARGUMENT...]
# STDIN is the file fed to standard input, - for none. RUN_WITH, when set, is
# a command the program is run under (valgrind, say). Valgrind computes long
# double at double precision, and the fit works in long double wherever a
# double would lose the last bits of an interval end (with a double-only long
# double a search can even miss its bracket), so under RUN_WITH the numbers
# are not compared, only where they stand: every number reads as #, and runs
# of spaces (a table's padding) as one. The plain run compares them exactly.
set -u
program=$1 dir=$2 case=$3 expected_status=$4 stdin=$5
shift 5
read -ra run_with <<<"${RUN_WITH-}"
[[ $stdin == - ]] && stdin=/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$dir" || exit 1

timeout 60 "${run_with[@]}" "$program" "$@" <"$stdin" >"$work/output" 2>"$work/error"
status=$?

# Standard output as compared: exact, or rounded under RUN_WITH.
comparable() {
  if (( ${#run_with[@]} == 0 )); then
    cat "$1"
  else
    perl -pe 's/(?<![\w.])-?\d+(?:\.\d+)?(?:e[-+]?\d+)?(?![\w.])/#/g; tr/ //s' "$1"
  fi
}

expected=${case%%.*}
failed=0
for stream in output error; do
  file=$expected.${stream:0:3}
  [[ -f $file ]] || file=/dev/null
  if ! cmp -s <(comparable "$file") <(comparable "$work/$stream"); then
    echo "standard $stream differs from $file (- expected, + actual):"
    diff -u --label expected --label actual <(cat -A "$file") <(cat -A "$work/$stream")
    failed=1
  fi
done
if [[ $status != "$expected_status" ]]; then
  echo "exit status: expected $expected_status, got $status"
  [[ $status == 124 ]] && echo "(the program did not end within 60 seconds)"
  failed=1
fi
exit $failed
