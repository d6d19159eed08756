#!/usr/bin/env bash
# Installs the build into a scratch prefix, as `cmake --install` does for a
# user, checks that the program and its manual page are where they belong,
# and runs the installed program on one whole-program case.
#
# usage: installed_copy.sh CMAKE BUILD_DIR CASE_DIR CASE STATUS
set -u
cmake=$1 build=$2 cases=$3 case=$4 status=$5
here=$(dirname "$0")

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

"$cmake" --install "$build" --prefix "$prefix" >/dev/null || { echo "cmake --install failed"; exit 1; }
for file in bin/allele-mle share/man/man1/allele-mle.1; do
  [[ -f $prefix/$file ]] || { echo "not installed: $file"; exit 1; }
done
[[ -x $prefix/bin/allele-mle ]] || { echo "bin/allele-mle is not executable"; exit 1; }
exec bash "$here/run_case.sh" "$prefix/bin/allele-mle" "$cases/$case.in" "$cases/$case.out" "$status"
