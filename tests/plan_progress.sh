#!/usr/bin/env bash
# The planner's progress line on a terminal: run under a pseudo-terminal
# (script, from util-linux), its standard error must rewrite one line in
# place (carriage return, then erase to the end of the line), once as each
# size starts and once as it ends, and clear it at the end. The rate, which
# depends on the machine, reads as #, and the updates in between, which
# depend on the timing, are left out.
#
# usage: plan_progress.sh PROGRAM
set -u
program=$1
command -v script >/dev/null || { echo "script (util-linux) is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# script runs the command under a pseudo-terminal that is standard error;
# standard output goes to a file.
script -qfec "'$program' --model partial --lambda 0.8 --frequencies 0.5,0.3,0.2 \
  --hosts 30,1,8 --simulations 120 --seed 7 --format csv >'$work/output'" /dev/null \
  >"$work/terminal" </dev/null || { echo "the planner failed"; exit 1; }

printf '%s' \
  '|\r\e[K|n = 1: 0 of 120 simulations; 0 of 3 sizes done; # simulations/s' \
  '|\r\e[K|n = 1: 120 of 120 simulations; 0 of 3 sizes done; # simulations/s' \
  '|\r\e[K|n = 8: 0 of 120 simulations; 1 of 3 sizes done; # simulations/s' \
  '|\r\e[K|n = 8: 120 of 120 simulations; 1 of 3 sizes done; # simulations/s' \
  '|\r\e[K|n = 30: 0 of 120 simulations; 2 of 3 sizes done; # simulations/s' \
  '|\r\e[K|n = 30: 120 of 120 simulations; 2 of 3 sizes done; # simulations/s' \
  '|\r\e[K|' >"$work/expected"
# Each write as |CR ESC[K|text, the rate masked, the updates in between left
# out.
# A write that shows again what the last one showed (a slow machine's
# updates before the first simulation ends) is left out with them.
perl -0777 -ne '
  s/\r\e\[K/\n|\\r\\e[K|/g;
  my $last = "";
  for (split /\n/) {
    next if $_ eq "";
    next if /n = \d+: (\d+) of (\d+) / && $1 != 0 && $1 != $2;
    s/; \d+ simulations\/s/; # simulations\/s/;
    next if $_ eq $last;
    $last = $_;
    print;
  }' "$work/terminal" >"$work/actual"
if ! cmp -s "$work/expected" "$work/actual"; then
  echo "the progress line differs (- expected, + actual):"
  diff -u --label expected --label actual <(tr '|' '\n' <"$work/expected") \
    <(tr '|' '\n' <"$work/actual")
  exit 1
fi
# The table on standard output is the same as without a terminal.
"$program" --model partial --lambda 0.8 --frequencies 0.5,0.3,0.2 --hosts 30,1,8 \
  --simulations 120 --seed 7 --format csv 2>/dev/null | cmp -s - "$work/output" ||
  { echo "standard output differs under a terminal"; exit 1; }
