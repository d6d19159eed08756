#!/usr/bin/env bash
# Installs the build into a scratch prefix, as `cmake --install` does for a
# user, checks that the three programs and their manual pages are where they
# belong, and runs the installed interactive program on one whole-program case.
#
# usage: installed_copy.sh CMAKE BUILD_DIR CASE_DIR CASE STATUS
set -u
cmake=$1 build=$2 cases=$3 case=$4 status=$5
here=$(dirname "$0")

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

"$cmake" --install "$build" --prefix "$prefix" >/dev/null || { echo "cmake --install failed"; exit 1; }
for file in bin/allele-mle share/man/man1/allele-mle.1 \
            bin/allele-mle-batch share/man/man1/allele-mle-batch.1 \
            bin/allele-mle-plan share/man/man1/allele-mle-plan.1; do
  [[ -f $prefix/$file ]] || { echo "not installed: $file"; exit 1; }
done
for program in allele-mle allele-mle-batch allele-mle-plan; do
  [[ -x $prefix/bin/$program ]] || { echo "bin/$program is not executable"; exit 1; }
done
exec bash "$here/run_case.sh" "$prefix/bin/allele-mle" "$cases/$case.in" "$cases/$case.out" "$status"
