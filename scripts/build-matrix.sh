#!/usr/bin/env bash
# The build matrix: the program and its unit tests built by each compiler, standard library and
# build type the project supports, with warnings as errors (the cross build for arm64 without
# the unit tests that need libvterm, which is not there for it). Each build runs its unit tests
# and converts the sample userbase with two sets of piped keys; every
# USERS.DAT must be the normal build's (build/), byte for byte. Last, every shared source (all
# of the program's folders but the Windows files) is compiled with Debian's emscripten.
# The Windows build (mingw-w64) is scripts/test-windows.sh.
#
# Arguments: the builds to make (default: all but those that another part of the test command
# already makes, in this order):
#   gcc-debug gcc-release clang-release clang-libcxx-release emscripten
# and, by name only: gcc-o2 (the normal build, preset dev, is GCC's -O2 with -g, its whole suite
# run) and arm64-release (the same build as the preset arm64 of scripts/package-check.sh, which
# runs its unit tests and converts the sample under qemu-aarch64 too).
# MATRIX_JOBS: parallel jobs of each build (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ clang-15 libc++-15-dev libc++abi-15-dev pkg-config libgtest-dev
          googletest libvterm-dev g++-aarch64-linux-gnu qemu-user emscripten)
[ "${1:-}" != --packages ] || { echo "${packages[*]}"; exit 0; }  # what it needs, for test.sh
bash scripts/install-packages.sh "${packages[@]}"

all_builds=(gcc-debug gcc-release gcc-o2 clang-release clang-libcxx-release arm64-release
  emscripten)
default_builds=(gcc-debug gcc-release clang-release clang-libcxx-release emscripten)
builds=("$@")
((${#builds[@]})) || builds=("${default_builds[@]}")
jobs=${MATRIX_JOBS:-$(nproc)}
root=build-matrix

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "build matrix: $*" >&2
  exit 1
}

# shellcheck source=scripts/sample-conversions.sh
source scripts/sample-conversions.sh  # from the checkout's top, where the script stands now

# build NAME CMAKE-ARGUMENTS...: configures and builds the program and the unit tests in
# $root/NAME with warnings as errors, runs the unit tests (through the toolchain's emulator,
# for a cross build) and converts the sample. The program runs through RUN_WITH, when set;
# TERMINAL_TESTS=OFF leaves out the unit tests that need libvterm.
build() {
  local name=$1
  shift
  local started=$SECONDS
  echo "== $name =="
  cmake -S . -B "$root/$name" -G Ninja -DQLM_WERROR=ON -DQLM_TESTS=ON \
    -DQLM_TERMINAL_TESTS="${TERMINAL_TESTS:-ON}" -DQLM_BENCH=OFF "$@" \
    >"$work/$name.configure.txt" ||
    fail "$name: the configure failed: $(cat "$work/$name.configure.txt")"
  cmake --build "$root/$name" -j "$jobs" --target qlmtovel unit_tests >"$work/$name.build.txt" ||
    fail "$name: the build failed:"$'\n'"$(grep -v '^\[' "$work/$name.build.txt")"
  # A warning that stopped nothing still fails the build, but for those of GoogleTest, when it
  # is built from its sources here: ninja heads the compiler's words with the step that made
  # them, and the linker names the object it complains of.
  local warnings
  warnings=$(awk '/^\[[0-9]+\/[0-9]+\] / { step = $0; next }
                  /warning:/ && step !~ /googletest/ && $0 !~ /gtest-all\.cc/' \
    "$work/$name.build.txt")
  [ -z "$warnings" ] || fail "$name: warnings:"$'\n'"$warnings"
  ctest --test-dir "$root/$name" -L unit -j "$jobs" --output-on-failure >"$work/$name.tests.txt" ||
    fail "$name: unit tests failed:"$'\n'"$(cat "$work/$name.tests.txt")"
  grep -E '^(100% tests passed|[0-9]+% tests passed)' "$work/$name.tests.txt" | sed "s/^/$name: /"
  convert "$name" ${RUN_WITH:+"$RUN_WITH"} "$root/$name/qlmtovel"
  same_as_reference "$name"
  echo "$name: $((SECONDS - started)) s"
}

# Every shared source compiled (not linked) with Debian's em++: the groundwork of a web build.
# Its Node.js needs NODE_PATH to find Debian's JavaScript modules (acorn among them).
emscripten() {
  local started=$SECONDS
  echo "== emscripten =="
  command -v em++ >/dev/null || fail "no em++ (Debian emscripten)"
  export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
  local out="$root/emscripten"
  rm -rf "$out"
  mkdir -p "$out/generated/app"
  sed -e "s/@PROJECT_NAME@/qlmtovel/" -e "s/@PROJECT_VERSION@/$version/" app/version.h.in \
    >"$out/generated/app/version.h"
  local sources
  mapfile -t sources < <(ls app/*.cpp records/*.cpp terminal/*.cpp process/*.cpp console/*.cpp files/*.cpp |
    grep -v '_windows\.cpp$')
  echo "em++ $(em++ --version | head -n 1)"
  # One compiler per source, $jobs at a time; each writes what it says beside its object.
  printf '%s\n' "${sources[@]}" | xargs -P "$jobs" -I '{}' sh -c '
    object="$1/objects/$(echo "$2" | tr / _).o"
    mkdir -p "$1/objects"
    em++ -std=c++20 -Wall -Wextra -Wpedantic -Werror -O2 -I. -I"$1/generated" \
      -c "$2" -o "$object" >"$object.txt" 2>&1 || { cat "$object.txt" >&2; exit 1; }
    if [ -s "$object.txt" ]; then cat "$object.txt" >&2; exit 1; fi' sh "$out" '{}' ||
    fail "emscripten: a shared source does not compile without a word"
  local objects
  objects=$(find "$out/objects" -name '*.o' | wc -l)
  [ "$objects" -eq "${#sources[@]}" ] ||
    fail "emscripten: $objects objects of ${#sources[@]} sources"
  echo "emscripten: all $objects shared sources compiled, no warning"
  echo "emscripten: $((SECONDS - started)) s"
}

# The reference: the normal build's program.
if [ ! -x build/qlmtovel ]; then
  cmake --preset dev >/dev/null
  cmake --build --preset dev --target qlmtovel
fi
convert reference build/qlmtovel
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)

for name in "${builds[@]}"; do
  case $name in
    gcc-debug) build "$name" -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Debug ;;
    gcc-release) build "$name" -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Release ;;
    gcc-o2)
      build "$name" -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Release \
        "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG"
      ;;
    clang-release) build "$name" -DCMAKE_CXX_COMPILER=clang++-15 -DCMAKE_BUILD_TYPE=Release ;;
    clang-libcxx-release)
      # The system's GoogleTest is built for libstdc++: it is built here from its sources.
      build "$name" -DCMAKE_CXX_COMPILER=clang++-15 -DCMAKE_C_COMPILER=clang-15 \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-stdlib=libc++ \
        -DCMAKE_EXE_LINKER_FLAGS=-stdlib=libc++ -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
      ;;
    arm64-release)
      qemu=$(command -v qemu-aarch64 || command -v qemu-aarch64-static) ||
        fail "neither qemu-aarch64 nor qemu-aarch64-static is installed (Debian qemu-user)"
      RUN_WITH=$qemu TERMINAL_TESTS=OFF build "$name" -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
        -DCMAKE_BUILD_TYPE=Release -DQLM_STATIC=ON
      ;;
    emscripten) emscripten ;;
    *) fail "no build $name (${all_builds[*]})" ;;
  esac
done
