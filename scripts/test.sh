#!/usr/bin/env bash
# Installs what the tests need when it is missing, checks the format of every C++ file, then
# builds and runs the whole suite three ways: the fuzz targets for a bounded time, an
# AddressSanitizer + UndefinedBehaviorSanitizer build, and a normal build. Then it checks what ships (the manual page, the install, the
# Debian package, the static x86-64 and arm64 programs, the downloads made twice to the same
# bytes by scripts/release.sh), builds the program and its unit tests
# with each supported compiler, library and build type (scripts/build-matrix.sh), builds the
# Windows program and runs its tests under wine (scripts/test-windows.sh), builds the web page
# and runs its tests in a browser (scripts/test-web.sh), and runs the access test from a
# checkout under a closed folder. Each part says how long it took.
set -euo pipefail
cd "$(dirname "$0")/.."

# locales: the sources localedef makes the ISO-8859-1 locale of the tests from. bindfs and
# fuse3: a mirror of a folder (FUSE), through which the userbase must still be known;
# libfuse3-dev: the tests' own mirrors; strace: a signal delivered at one system call.
packages=(cmake ninja-build g++ clang-15 libclang-common-15-dev clang-format pkg-config libgtest-dev
          googletest libbenchmark-dev libvterm-dev mandoc groff-base dpkg-dev lintian g++-aarch64-linux-gnu
          qemu-user locales zsh unzip bindfs fuse3 libfuse3-dev strace)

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

begin_part "format of every C++ file"
# Debian's clang-format, with the repository's .clang-format; a file that it would change is
# named with the change.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
echo "every C++ file as clang-format writes it"

fuzz_seconds=${FUZZ_SECONDS:-30}
begin_part "fuzz targets (${fuzz_seconds} s each)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
# Each target starts from its corpus in tests/fuzz/corpus/NAME (the inputs that reach what it
# covers, kept with the sources) and from what earlier runs in this build folder found, which
# its new inputs join (build-fuzz/corpus/NAME). A crash leaves its input in build-fuzz/crashes/
# and stops the test command with the whole report.
mkdir -p build-fuzz/crashes
for fuzzer in build-fuzz/tests/fuzz/*_fuzzer; do
  name=$(basename "$fuzzer" _fuzzer)
  mkdir -p "build-fuzz/corpus/$name"
  log="build-fuzz/$name.log"
  if "$fuzzer" -max_total_time="$fuzz_seconds" -print_final_stats=0 \
      -artifact_prefix="build-fuzz/crashes/$name-" \
      "build-fuzz/corpus/$name" "tests/fuzz/corpus/$name" >"$log" 2>&1; then
    tail -n 3 "$log"
  else
    cat "$log"
    echo "$name: the fuzz target failed; its input is in build-fuzz/crashes/" >&2
    exit 1
  fi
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

begin_part "downloads made twice, in two clean clones, to the same bytes"
bash scripts/release-check.sh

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
