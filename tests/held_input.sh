# Shared by the tests that hold the program's standard input open, as a
# person at the keyboard does: a scratch folder $work, where the program's
# output goes to $work/out; pid, the program's process id once started, which
# is ended with the test; and fail MESSAGE, which ends the test showing the
# output so far.

work=$(mktemp -d)
pid=
trap '[[ -n $pid ]] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "$1"; echo "its output so far:"; cat -A "$work/out"; exit 1; }

# expect_end STATUS AFTER: the program must end within five seconds of AFTER,
# with exit status STATUS.
expect_end() {
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$pid" 2>/dev/null && fail "it went on waiting after $2"
  wait "$pid"
  local status=$?
  pid=
  [[ $status == "$1" ]] || fail "it ended with status $status, not $1"
}
