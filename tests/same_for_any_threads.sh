#!/usr/bin/env bash
# allele-mle-batch on 1,500 data sets (several blocks of work at any number
# of threads, with every status among them) must write the same bytes,
# output and messages, on 1, 2 and 3 threads.
#
# usage: same_for_any_threads.sh PROGRAM
set -u
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

awk 'BEGIN {
  print "population,marker,allele,count,hosts"
  for (p = 1; p <= 30; ++p) {
    for (m = 1; m <= 50; ++m) {
      n = 20 + (p * 7 + m * 13) % 80
      k = 2 + (p + m) % 5
      for (j = 1; j <= k; ++j) {
        z = int(n * (j + (p * m) % 3) / (k + 2)) + (m % 7 == 0 && j == 1 ? n : 0)
        if (z > n) z = n
        if (m % 11 == 0) z = 0
        print "pop" p ",m" m ",a" j "," z "," n
      }
    }
  }
}' >"$work/sets.csv"
# A similar name adds a warning after the rows.
echo "pop1 ,m1,a1,1,1" >>"$work/sets.csv"

failed=0
for threads in 1 2 3; do
  timeout 120 "$program" --threads "$threads" --bias-corrected "$work/sets.csv" \
    >"$work/out.$threads" 2>"$work/err.$threads"
  echo $? >"$work/status.$threads"
done
for threads in 2 3; do
  for part in out err status; do
    if ! cmp -s "$work/$part.1" "$work/$part.$threads"; then
      echo "$part with $threads threads differs from 1 thread's"
      failed=1
    fi
  done
done
lines=$(wc -l <"$work/out.1")
if ((lines < 1500 * 4)); then
  echo "only $lines lines of output: $(head -3 "$work/err.1")"
  failed=1
fi
exit $failed
