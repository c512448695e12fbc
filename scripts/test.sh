#!/usr/bin/env bash
# The whole gate, what CI runs. Installs what the tests need when it is missing, then runs
# scripts/check.sh (the format of every C++ file, the normal build and its whole suite), the fuzz
# targets for a bounded time, and the whole suite once more in an AddressSanitizer +
# UndefinedBehaviorSanitizer build. Then it checks what ships (the manual page, the install, the
# Debian package, the static x86-64 and arm64 programs, the downloads made twice to the same
# bytes by scripts/release.sh), builds the program and its unit tests
# with each other supported compiler, library and build type (scripts/build-matrix.sh), builds
# the Windows program and runs its tests under wine (scripts/test-windows.sh), builds the web
# page and runs its tests in a browser (scripts/test-web.sh), and runs the access test from a
# checkout under a closed folder. Each part says how long it took.
# FUZZ_SECONDS: how long each fuzz target runs (default 10; longer for a hunt of its own).
set -euo pipefail
cd "$(dirname "$0")/.."

# Every package of every part, installed in one apt-get call before anything runs: parts run
# side by side later (the release check's two clones, the fuzz targets), and none of them may
# have to install anything then. Each script says what it needs (--packages); the fuzz targets
# need clang's libFuzzer.
gather_packages() {
  echo clang-15 libclang-common-15-dev
  local script
  for script in check package-check release-check build-matrix test-windows test-web; do
    bash "scripts/$script.sh" --packages
  done
}
part=""
part_start=0
times=()
end_part() {
  [ -n "$part" ] || return 0
  times+=("$(printf '%5d s  %s' $((SECONDS - part_start)) "$part")")
  part=""
}
begin_part() {
  end_part
  part=$1
  part_start=$SECONDS
  echo "== $part =="
}

begin_part "packages"
mapfile -t packages < <(gather_packages | tr ' ' '\n' | sed '/^$/d' | sort -u)
bash scripts/install-packages.sh "${packages[@]}"

begin_part "format, normal build and its whole suite (scripts/check.sh)"
bash scripts/check.sh

fuzz_seconds=${FUZZ_SECONDS:-10}
begin_part "fuzz targets (${fuzz_seconds} s each, side by side)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
# Each target starts from its corpus in tests/fuzz/corpus/NAME (the inputs that reach what it
# covers, kept with the sources) and from what earlier runs in this build folder found, which
# its new inputs join (build-fuzz/corpus/NAME), with the same seed every time: a fresh clone
# tries the same inputs in each run, and a fault it finds is found again. The targets run side
# by side, each for its bounded time. A crash leaves its input in build-fuzz/crashes/ and stops
# the test command with the whole report.
mkdir -p build-fuzz/crashes
fuzz_pids=()
fuzz_names=()
for fuzzer in build-fuzz/tests/fuzz/*_fuzzer; do
  name=$(basename "$fuzzer" _fuzzer)
  mkdir -p "build-fuzz/corpus/$name"
  "$fuzzer" -seed=1 -max_total_time="$fuzz_seconds" -print_final_stats=0 \
    -artifact_prefix="build-fuzz/crashes/$name-" \
    "build-fuzz/corpus/$name" "tests/fuzz/corpus/$name" >"build-fuzz/$name.log" 2>&1 &
  fuzz_pids+=($!)
  fuzz_names+=("$name")
done
fuzz_failed=0
for i in "${!fuzz_pids[@]}"; do
  name=${fuzz_names[$i]}
  if wait "${fuzz_pids[$i]}"; then
    echo "$name: $(tail -n 1 "build-fuzz/$name.log")"
  else
    cat "build-fuzz/$name.log"
    echo "$name: the fuzz target failed; its input is in build-fuzz/crashes/" >&2
    fuzz_failed=1
  fi
done
((fuzz_failed == 0)) || exit 1

jobs=$(nproc)
begin_part "sanitizer build"
cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset asan -j "$jobs"

begin_part "a build reconfigured without tests lists none, a preset that finds none fails"
scratch=$(mktemp -d)
cmake -S . -B "$scratch" -G Ninja -DQLM_TESTS=ON -DQLM_BENCH=OFF -DQLM_WERROR=ON >/dev/null
ctest --test-dir "$scratch" -N | grep -q '^Total Tests: [1-9]' || {
  echo "a build with tests lists none" >&2
  exit 1
}
cmake -S . -B "$scratch" -DQLM_TESTS=OFF >/dev/null
ctest --test-dir "$scratch" -N | grep -q '^Total Tests: 0$' || {
  echo "a build reconfigured without tests still lists the old ones" >&2
  exit 1
}
rm -rf "$scratch"
echo "no stale test list"
# A test preset that finds no test fails, so a filter that matches nothing is never a pass.
if ctest --preset dev -L no-such-label >/dev/null 2>&1; then
  echo "ctest --preset dev passes when it finds no test" >&2
  exit 1
fi
echo "a test preset that finds no test fails"

begin_part "manual page, cmake --install"
bash scripts/package-check.sh manual install
begin_part "Debian package"
bash scripts/package-check.sh deb
begin_part "static x86-64 program"
bash scripts/package-check.sh static
begin_part "static arm64 program, under qemu-user"
bash scripts/package-check.sh arm64

begin_part "downloads made twice, in two clean clones, to the same bytes"
bash scripts/release-check.sh

begin_part "build matrix: each compiler, library and build type, warnings as errors"
bash scripts/build-matrix.sh

begin_part "Windows program, its tests under wine"
bash scripts/test-windows.sh

begin_part "web page, its tests in chromium and Firefox"
bash scripts/test-web.sh

begin_part "access test in a checkout under a closed folder"
bash scripts/closed-folder-check.sh
end_part

echo "== time of each part =="
printf '%s\n' "${times[@]}"
printf '%5d s  in all\n' "$SECONDS"
