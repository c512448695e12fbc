#!/usr/bin/env bash
# Installs what the tests need when it is missing, then builds and runs the whole suite three
# ways: the fuzz targets for a bounded time, an AddressSanitizer + UndefinedBehaviorSanitizer
# build, and a normal build. Then it checks what ships (the manual page, the install, the
# Debian package, the static x86-64 and arm64 programs), builds the program and its unit tests
# with each supported compiler, library and build type (scripts/build-matrix.sh), builds the
# Windows program and runs its tests under wine (scripts/test-windows.sh), builds the web page
# and runs its tests in a browser (scripts/test-web.sh), and runs the access test from a
# checkout under a closed folder. Each part says how long it took.
set -euo pipefail
cd "$(dirname "$0")/.."

# locales: the sources localedef makes the ISO-8859-1 locale of the tests from. bindfs and
# fuse3: a mirror of a folder (FUSE), through which the userbase must still be known.
packages=(cmake ninja-build g++ clang-15 libclang-common-15-dev pkg-config libgtest-dev googletest
          libbenchmark-dev libvterm-dev mandoc groff-base dpkg-dev lintian g++-aarch64-linux-gnu
          qemu-user locales zsh unzip bindfs fuse3)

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
bash scripts/install-packages.sh "${packages[@]}"

fuzz_seconds=${FUZZ_SECONDS:-30}
begin_part "fuzz targets (${fuzz_seconds} s each)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
for fuzzer in build-fuzz/tests/fuzz/*_fuzzer; do
  corpus=$(mktemp -d)
  "$fuzzer" -max_total_time="$fuzz_seconds" -print_final_stats=0 "$corpus" 2>&1 | tail -n 3
  rm -rf "$corpus"
done

jobs=$(nproc)
begin_part "sanitizer build"
cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset asan -j "$jobs"

begin_part "normal build"
cmake --preset dev >/dev/null
cmake --build --preset dev
ctest --preset dev -j "$jobs"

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

begin_part "build matrix: each compiler, library and build type, warnings as errors"
bash scripts/build-matrix.sh

begin_part "Windows program, its tests under wine"
bash scripts/test-windows.sh

begin_part "web page, its tests in chromium"
bash scripts/test-web.sh

begin_part "access test in a checkout under a closed folder"
bash scripts/closed-folder-check.sh
end_part

echo "== time of each part =="
printf '%s\n' "${times[@]}"
printf '%5d s  in all\n' "$SECONDS"
