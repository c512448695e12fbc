#!/usr/bin/env bash
# Builds a copy of the checkout inside a folder that only its owner may enter (mode 0700, as
# root's home is) and runs the access test there as root. The test runs the program as nobody,
# who cannot reach that build tree: it passes only when it runs a copy of the program that
# nobody can reach, so it checks the access failures it is named for wherever the checkout lies.
# Skipped (and said so) when not root; under CI, which runs as root, a skip is a failure.
set -euo pipefail
cd "$(dirname "$0")/.."

test_name=ConversionRunTest.AccessDeniedIsReportedLikeAnyOtherFailure

fail_under_ci() {
  echo "closed folder check: $1"
  if [ "${CI:-}" = true ]; then
    echo "closed folder check: CI runs as root, where this check must run: failing" >&2
    exit 1
  fi
  exit 0
}

[ "$(id -u)" -eq 0 ] ||
  fail_under_ci "skipped: it needs root, and this runs as $(id -un) (uid $(id -u))"

outer=$(mktemp -d)
trap 'rm -rf "$outer"' EXIT
chmod 0700 "$outer"
# A blank in the path as well: nothing may take the checkout's path apart.
copy="$outer/checkout copy"
mkdir "$copy"
tar -C . --exclude=./.git --exclude='./build*' -cf - . | tar -C "$copy" -xf -

(cd "$copy" && cmake --preset dev -DQLM_BENCH=OFF >/dev/null &&
  cmake --build --preset dev --target e2e_tests >/dev/null)

if setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups test -x "$copy/build/qlmtovel" \
  2>/dev/null; then
  fail_under_ci "nobody can run the program in $copy, so this check proves nothing here"
fi

log="$outer/access-test.log"
status=0
"$copy/build/tests/e2e_tests" --gtest_filter="$test_name" >"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  cat "$log"
  echo "closed folder check: $test_name failed in a checkout under a folder of mode 0700" >&2
  exit 1
fi
if grep -q '^\[  SKIPPED \]' "$log"; then
  grep -A1 'Skipped$' "$log" || true
  fail_under_ci "$test_name was skipped"
fi
grep -q '^\[  PASSED  \] 1 test\.$' "$log" || {
  cat "$log"
  echo "closed folder check: $test_name did not run" >&2
  exit 1
}
echo "closed folder check: $test_name passed as root in a checkout under a folder of mode 0700"
