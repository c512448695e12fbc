#!/usr/bin/env bash
# Checks what ships: the manual page, `cmake --install` (with the shell completions), the
# Debian package (lintian without errors or warnings), the static x86-64 tarball, and the static
# arm64 tarball and arm64 Debian package. Each package asks for the C library its program needs
# (the highest GLIBC_ version of its symbols), and each download holds the README for those who
# use the program, the licence and the changelog. Each shipped program converts the sample userbase with piped keys, and its
# USERS.DAT must be the one the normal build's program (build/) writes. That the package is
# built to the same bytes a second time is the release's check (a whole release built twice),
# not the test command's.
# Arguments: the parts to check, of manual install deb static arm64 (default: all of them).
set -euo pipefail
cd "$(dirname "$0")/.."

# The manual's two linters, the package's tools, the arm64 cross compiler and its emulator, and
# the shells whose completions are checked.
packages=(cmake ninja-build g++ mandoc groff-base dpkg-dev lintian g++-aarch64-linux-gnu qemu-user
          zsh)
[ "${1:-}" != --packages ] || { echo "${packages[*]}"; exit 0; }  # what it needs, for test.sh
bash scripts/install-packages.sh "${packages[@]}"

parts=("$@")
((${#parts[@]})) || parts=(manual install deb static arm64)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "package check: $*" >&2
  exit 1
}

# shellcheck source=scripts/sample-conversions.sh
source scripts/sample-conversions.sh  # from the checkout's top, where the script stands now

# is_static PROGRAM: no program interpreter, no dynamic section.
is_static() {
  readelf -l "$1" | grep -q 'program interpreter' && fail "$1 is linked dynamically"
  readelf -d "$1" | grep -q 'no dynamic section' || fail "$1 has a dynamic section"
  echo "$1: statically linked"
}

# users_docs FOLDER WHAT: FOLDER holds the README for those who use the program (not the
# developers' README.md), the LICENSE and CHANGELOG.md as they stand.
users_docs() {
  cmp "$1/README.txt" build/doc/README-linux.txt || fail "$2: its README.txt is not the users' README"
  cmp "$1/LICENSE" LICENSE || fail "$2: its LICENSE is not the LICENSE"
  cmp "$1/CHANGELOG.md" CHANGELOG.md || fail "$2: its CHANGELOG.md is not CHANGELOG.md"
}

# glibc_floor DEB PROGRAM: the package asks for the C library its program needs, no newer one:
# libc6 (>= the highest GLIBC_ version of the program's symbols).
glibc_floor() {
  local floor needed
  floor=$(dpkg-deb --field "$1" Depends | sed -n 's/.*libc6 (>= \([0-9.]*\)).*/\1/p')
  needed=$(readelf --version-info --wide "$2" | grep -o 'GLIBC_[0-9.]*' | sed 's/GLIBC_//' |
    sort -uV | tail -n 1)
  [ -n "$floor" ] || fail "$1: no libc6 (>= VERSION) in Depends"
  [ -n "$needed" ] || fail "$2 names no GLIBC_ version"
  [ "$floor" = "$needed" ] || fail "$1 asks for libc6 (>= $floor), its program needs GLIBC_$needed"
  echo "$1: libc6 (>= $floor), the program's highest symbol version GLIBC_$needed"
}

# tarball_top FOLDER TARBALL: the unpacked tarball has its README, LICENSE and changelog beside
# bin/ and share/, and the README's command puts bin/ and share/ in a /usr/local, and nothing
# else, leaving the permissions and times of the folders already there.
tarball_top() {
  users_docs "$1" "$(basename "$2")"
  users_docs "$1/share/doc/qlmtovel" "$(basename "$2")'s share/doc/qlmtovel"
  local line
  line=$(grep -o 'sudo tar -xzf qlmtovel-[^ ]*-linux-x86_64-static\.tar\.gz -C /usr/local [^`]*' \
    README.md) || fail "README.md gives no tar command for the static tarball"
  local local_dir
  local_dir="$work/usr-local-$(basename "$2")"
  mkdir -p "$local_dir/bin" "$local_dir/share"
  chmod 2775 "$local_dir/share"
  touch -d 2001-02-03 "$local_dir/bin" "$local_dir/share"
  line=${line#sudo }
  line=${line/-C \/usr\/local/-C \"\$local_dir\"}
  line=${line/qlmtovel-*-static.tar.gz/\"\$2\"}
  (eval "$line") || fail "README.md's tar command failed: $line"
  [ "$(cd "$local_dir" && echo *)" = "bin share" ] ||
    fail "README.md's tar command put $(cd "$local_dir" && echo *) in /usr/local"
  [ -x "$local_dir/bin/qlmtovel" ] || fail "README.md's tar command put no bin/qlmtovel"
  [ "$(stat -c %a "$local_dir/share")" = 2775 ] ||
    fail "README.md's tar command changed the permissions of /usr/local/share"
  local dir
  for dir in bin share; do
    [ "$(stat -c %Y "$local_dir/$dir")" -gt "$(date -d 2001-02-03 +%s)" ] ||
      fail "README.md's tar command set /usr/local/$dir back to an earlier time"
    [ "$(stat -c %Y "$local_dir/$dir")" -ge "$(date -d '1 hour ago' +%s)" ] ||
      fail "README.md's tar command gave /usr/local/$dir the tarball's time"
  done
  echo "$(basename "$2"): README.txt, LICENSE, CHANGELOG.md at its top; README.md's tar command"
  echo "  puts only bin/ and share/ in /usr/local and keeps its folders' permissions and times"
}

# The reference: the normal build's program.
if [ ! -x build/qlmtovel ]; then
  cmake --preset dev >/dev/null
  cmake --build --preset dev --target qlmtovel
fi
convert reference build/qlmtovel
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)

check_manual() {
  echo "== manual page =="
  local page=build/doc/qlmtovel.1
  grep -q "^\.TH QLMTOVEL 1 [^ ]* \"qlmtovel $version\"" "$page" ||
    fail "$page does not carry version $version"
  local lint
  lint=$(mandoc -T lint -W warning "$page" 2>&1) || fail "mandoc -T lint: $lint"
  [ -z "$lint" ] || fail "mandoc -T lint: $lint"
  lint=$(groff -man -ww -z "$page" 2>&1) || fail "groff -man -ww: $lint"
  [ -z "$lint" ] || fail "groff -man -ww: $lint"
  echo "$page: no warnings from mandoc -T lint or groff -man -ww"
}

# Every option the completions offer, in the order of --help.
completed_options="--acp-from-level --acp= --eall --no-eall --overwrite --keep --batch --any-records --acp-map= --list --csv --json --backup --backup= -- -h --help -V --version"

# check_completion BASH ZSH: the options while no path has come, then nothing of its own
# (readline's file names); zsh's file is read without a syntax error where zsh is installed.
check_completion() {
  local cases=(
    "qlmtovel --bat|--batch"
    "qlmtovel --acp|--acp-from-level --acp= --acp-map="
    "qlmtovel --acp=NOR --no|--no-eall"
    "qlmtovel -|$completed_options"
    "qlmtovel users.qlm --|"
    "qlmtovel -- --b|"
    "qlmtovel u|"
  )
  local c line want got
  for c in "${cases[@]}"; do
    line=${c%%|*}
    want=${c#*|}
    # shellcheck disable=SC2016
    got=$(bash -c 'source "$1"; COMP_LINE=$2; COMP_POINT=${#2}; _qlmtovel; echo "${COMPREPLY[*]}"' \
      _ "$1" "$line")
    [ "$got" = "$want" ] || fail "bash completion of '$line': '$got', not '$want'"
  done
  # shellcheck disable=SC2016
  bash -c 'source "$1"; complete -p qlmtovel' _ "$1" >/dev/null ||
    fail "$1 registers no completion for qlmtovel"
  echo "$1: the options before the paths, then file names"
  if command -v zsh >/dev/null; then
    zsh -n "$2" || fail "zsh cannot read $2"
    echo "$2: read by zsh without an error"
  elif [ "${CI:-}" = true ]; then
    fail "zsh is not installed: $2 cannot be read (scripts/test.sh installs it)"
  else
    echo "$2: not read, zsh is not installed"
  fi
}

# check_powershell_completion PS1: the Windows zip's completion offers the same options (there
# is no PowerShell here to run it): its list of them, and the rule that ends them, as bash's.
check_powershell_completion() {
  local listed
  listed=$(sed -n "s/^\$qlmtovelOptions = @(\(.*\))\$/\1/p" "$1" | tr -d "'," | tr -s ' ')
  [ "$listed" = "$completed_options" ] ||
    fail "$1 completes '$listed', not '$completed_options'"
  grep -qF "Register-ArgumentCompleter -Native -CommandName 'qlmtovel', 'qlmtovel.exe'" "$1" ||
    fail "$1 registers no completion for qlmtovel.exe"
  grep -qF "if (\$word -ceq '--' -or -not \$word.StartsWith('--')) { return }" "$1" ||
    fail "$1 does not leave the words after the first path to file names"
  echo "$1: the options of bash's completion, before the paths"
}

check_install() {
  echo "== cmake --install =="
  local prefix="$work/install"
  cmake --install build --prefix "$prefix" >/dev/null
  for file in bin/qlmtovel share/man/man1/qlmtovel.1 share/doc/qlmtovel/README.txt \
    share/doc/qlmtovel/examples/users.qlm share/doc/qlmtovel/copyright \
    share/doc/qlmtovel/CHANGELOG.md share/doc/qlmtovel/LICENSE \
    share/bash-completion/completions/qlmtovel share/zsh/site-functions/_qlmtovel; do
    [ -f "$prefix/$file" ] || fail "cmake --install did not install $file"
  done
  cmp sample/users.qlm "$prefix/share/doc/qlmtovel/examples/users.qlm"
  users_docs "$prefix/share/doc/qlmtovel" cmake --install
  for file in README.txt LICENSE CHANGELOG.md; do
    [ ! -e "$prefix/$file" ] || fail "cmake --install put the tarball's $file in $prefix"
  done
  # The manual names the folder it was installed to, not the one of the configure.
  local page="$prefix/share/man/man1/qlmtovel.1"
  grep -qxF ".I $prefix/share/doc/qlmtovel/examples/users.qlm" "$page" ||
    fail "the manual installed into $prefix does not name $prefix/share/doc/qlmtovel"
  if grep -q '/usr/local' "$page"; then fail "the manual installed into $prefix names /usr/local"; fi
  check_completion "$prefix/share/bash-completion/completions/qlmtovel" \
    "$prefix/share/zsh/site-functions/_qlmtovel"
  check_powershell_completion doc/completion/qlmtovel-completion.ps1
  [ "$("$prefix/bin/qlmtovel" --version)" = "qlmtovel $version" ] ||
    fail "the installed program is no version $version"
  echo "cmake --install: the program, its manual page, the README, the sample and the copyright"
  convert installed "$prefix/bin/qlmtovel"
  same_as_reference installed
}

check_deb() {
  echo "== Debian package =="
  cmake --preset release -DQLM_WERROR=ON >/dev/null
  cmake --build --preset release
  (cd build-release && cpack -G DEB >/dev/null)
  local deb=build-release/qlmtovel_${version}_$(dpkg --print-architecture).deb
  [ -f "$deb" ] || fail "cpack made no $deb"
  dpkg-deb --field "$deb" Package Version Maintainer Section Priority Depends
  dpkg-deb --field "$deb" Depends | grep -q 'libc6' || fail "$deb: no dependencies from the binary"
  dpkg-deb --field "$deb" Homepage | grep -q . || fail "$deb: no homepage"
  # Errors and warnings fail the check; every other tag, down to the pedantic ones, is shown.
  local status=0
  lintian --fail-on error,warning --display-info --pedantic "$deb" >"$work/lintian.txt" 2>&1 ||
    status=$?
  echo "lintian $deb (exit status $status):"
  grep -v 'running with root privileges' "$work/lintian.txt" || echo "  no tags"
  [ "$status" -eq 0 ] || fail "lintian found errors or warnings in $deb"
  local unpacked="$work/deb"
  dpkg-deb -x "$deb" "$unpacked"
  zcat "$unpacked/usr/share/man/man1/qlmtovel.1.gz" | mandoc -T lint -W warning ||
    fail "the packaged manual page"
  zcat "$unpacked/usr/share/doc/qlmtovel/README.txt.gz" | cmp - build/doc/README-linux.txt ||
    fail "the packaged README.txt.gz is not the users' README"
  [ ! -e "$unpacked/usr/share/doc/qlmtovel/README.md.gz" ] ||
    fail "$deb holds the developers' README.md"
  zcat "$unpacked/usr/share/doc/qlmtovel/changelog.gz" | grep -q "^qlmtovel ($version) " ||
    fail "$deb: its changelog.gz has no entry for $version"
  glibc_floor "$deb" "$unpacked/usr/bin/qlmtovel"
  check_completion "$unpacked/usr/share/bash-completion/completions/qlmtovel" \
    "$unpacked/usr/share/zsh/vendor-completions/_qlmtovel"
  convert deb "$unpacked/usr/bin/qlmtovel"
  same_as_reference deb
}

check_static() {
  echo "== static x86-64 tarball =="
  cmake --preset static -DQLM_WERROR=ON >/dev/null
  cmake --build --preset static
  (cd build-static && cpack -G TGZ >/dev/null)
  local name=qlmtovel-$version-linux-x86_64-static
  tar -C "$work" -xzf "build-static/$name.tar.gz"
  is_static "$work/$name/bin/qlmtovel"
  tarball_top "$work/$name" "build-static/$name.tar.gz"
  # Meant to be unpacked into /usr/local: its manual names that, not cpack's own folder.
  grep -qxF '.I /usr/local/share/doc/qlmtovel/examples/users.qlm' \
    "$work/$name/share/man/man1/qlmtovel.1" || fail "$name: the manual does not name /usr/local"
  convert static "$work/$name/bin/qlmtovel"
  same_as_reference static
}

check_arm64() {
  echo "== static arm64 tarball, under qemu-user =="
  local qemu
  qemu=$(command -v qemu-aarch64 || command -v qemu-aarch64-static) ||
    fail "neither qemu-aarch64 nor qemu-aarch64-static is installed (Debian qemu-user)"
  cmake --preset arm64 >/dev/null
  cmake --build --preset arm64
  echo "unit tests (those that need no libvterm) under $qemu:"
  ctest --preset arm64
  (cd build-arm64 && cpack -G TGZ >/dev/null)
  local name=qlmtovel-$version-linux-aarch64-static
  tar -C "$work" -xzf "build-arm64/$name.tar.gz"
  is_static "$work/$name/bin/qlmtovel"
  readelf -h "$work/$name/bin/qlmtovel" | grep -q 'AArch64' || fail "$name holds no arm64 program"
  users_docs "$work/$name" "$name.tar.gz"
  convert arm64 "$qemu" "$work/$name/bin/qlmtovel"
  same_as_reference arm64

  echo "== arm64 Debian package =="
  # Cross-built and linked dynamically, as scripts/release.sh makes it; its dependencies are
  # read from the cross libraries when it is packed.
  local build=build-deb-arm64
  cmake -S . -B "$build" -G Ninja -DQLM_TESTS=OFF -DQLM_BENCH=OFF -DQLM_WERROR=ON \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DQLM_DEB_LAYOUT=ON \
    -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake >/dev/null
  cmake --build "$build" -j 4
  (cd "$build" && cpack -G DEB >/dev/null)
  local deb=$build/qlmtovel_${version}_arm64.deb
  [ -f "$deb" ] || fail "cpack made no $deb"
  dpkg-deb --field "$deb" Architecture Depends
  [ "$(dpkg-deb --field "$deb" Architecture)" = arm64 ] || fail "$deb is not of arm64"
  dpkg-deb -x "$deb" "$work/deb-arm64"
  glibc_floor "$deb" "$work/deb-arm64/usr/bin/qlmtovel"
  convert deb-arm64 "$qemu" -L /usr/aarch64-linux-gnu "$work/deb-arm64/usr/bin/qlmtovel"
  same_as_reference deb-arm64
}

for part in "${parts[@]}"; do
  case $part in
    manual | install | deb | static | arm64) "check_$part" ;;
    *) fail "no part $part (manual install deb static arm64)" ;;
  esac
done
