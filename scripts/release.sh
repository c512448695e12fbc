#!/usr/bin/env bash
# Makes every download of the version in CMakeLists.txt, in dist/: the Debian packages (amd64,
# and arm64 cross-built with g++-aarch64-linux-gnu), the static tarballs (x86-64, arm64), the
# Windows zip, the web zip, the source tarball and SHA256SUMS. Each is built from nothing in
# build-dist/NAME, from the committed sources alone (a checkout with changes is refused).
#
# The same commit gives the same bytes, wherever and by whom it is built: every file time is
# SOURCE_DATE_EPOCH, the time of the last commit; archives hold their files in name order,
# owned by root; release builds name no build folder (-ffile-prefix-map, see CMakeLists.txt).
#
# Arguments: the downloads to make, of deb-amd64 deb-arm64 static-x86_64 static-aarch64 windows
# web source (default: all of them). SHA256SUMS lists what dist/ then holds.
set -euo pipefail
cd "$(dirname "$0")/.."

all=(deb-amd64 deb-arm64 static-x86_64 static-aarch64 windows web source)
# What each download takes of Debian.
declare -A needs=(
  [deb-amd64]="cmake ninja-build g++ dpkg-dev"
  [deb-arm64]="cmake ninja-build g++-aarch64-linux-gnu dpkg-dev"
  [static-x86_64]="cmake ninja-build g++"
  [static-aarch64]="cmake ninja-build g++-aarch64-linux-gnu"
  [windows]="cmake ninja-build g++-mingw-w64-x86-64-posix mandoc zip"
  [web]="cmake ninja-build emscripten nodejs mandoc zip"  # and npm, unless Node.js came with its own
  [source]=""  # git, which the checkout has already
)

# --packages [DOWNLOADS]: print the Debian packages those downloads take, and stop.
print_packages=0
[ "${1:-}" != --packages ] || { print_packages=1; shift; }
parts=("$@")
((${#parts[@]})) || parts=("${all[@]}")
if ((print_packages)); then
  wanted=()
  for part in "${parts[@]}"; do
    # shellcheck disable=SC2206
    wanted+=(${needs[$part]-})
    [ "$part" != web ] || command -v npm >/dev/null || wanted+=(npm)
  done
  echo "${wanted[*]}"
  exit 0
fi

fail() {
  echo "release: $*" >&2
  exit 1
}

version=$(sed -n 's/^  VERSION \([0-9][0-9.]*\)$/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no VERSION in the project() of CMakeLists.txt"
grep -qE "^## \[${version//./\\.}\] - [0-9]{4}-[0-9]{2}-[0-9]{2}\$" CHANGELOG.md ||
  fail "CHANGELOG.md has no entry \"## [$version] - YYYY-MM-DD\": say what $version brings first"
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
  fail "the checkout has changes that are not committed: a release is made of a commit"

SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C.UTF-8
umask 022
echo "qlmtovel $version, commit $(git rev-parse --short HEAD), SOURCE_DATE_EPOCH $SOURCE_DATE_EPOCH"

rm -rf dist && mkdir dist  # what this run made, and nothing else

# build NAME CMAKE-ARGUMENTS...: configures and builds build-dist/NAME from nothing.
build() {
  local dir=build-dist/$1
  shift
  rm -rf "$dir"
  cmake -S . -B "$dir" -G Ninja -DQLM_TESTS=OFF -DQLM_BENCH=OFF "$@" >/dev/null
  cmake --build "$dir" -j "${JOBS:-4}"
}

# pack NAME GENERATOR FILE: cpack in build-dist/NAME, its FILE moved to dist/.
pack() {
  (cd "build-dist/$1" && cpack -G "$2" >/dev/null)
  [ -f "build-dist/$1/$3" ] || fail "cpack -G $2 in build-dist/$1 made no $3"
  mv "build-dist/$1/$3" dist/
  echo "dist/$3"
}

# The tarballs and zips are packed here rather than by cpack, which takes the files in the
# order the folder lists them and with the owner of the one who packs.

# tarball BUILD NAME: the install of build-dist/BUILD (to the prefix it was configured with, as
# the manual page names it) as dist/NAME.tar.gz, its files in NAME/.
tarball() {
  local stage=build-dist/$1/stage
  rm -rf "$stage"
  DESTDIR=$PWD/$stage cmake --install "build-dist/$1" >/dev/null
  # The README, LICENSE and CHANGELOG.md at the tarball's top (doc/CMakeLists.txt).
  DESTDIR=$PWD/$stage cmake --install "build-dist/$1" --component tarball >/dev/null
  local prefix
  prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "build-dist/$1/CMakeCache.txt")
  tar -C "$stage$prefix" --transform="s,^\.,$2," --sort=name --owner=0 --group=0 \
    --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" --format=gnu -cf - . | gzip -9n >"dist/$2.tar.gz"
  echo "dist/$2.tar.gz"
}

# zipped BUILD NAME: the install of build-dist/BUILD as dist/NAME.zip, its files in NAME/.
zipped() {
  local stage=build-dist/$1/stage
  rm -rf "$stage"
  cmake --install "build-dist/$1" --prefix "$stage/$2" >/dev/null
  (cd "$stage" && cmake -DFOLDER="$2" -DZIP="$OLDPWD/dist/$2.zip" -P "$OLDPWD/cmake/reproducible_zip.cmake")
  echo "dist/$2.zip"
}

release_flags=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS=-fstack-protector-strong -D_FORTIFY_SOURCE=2"
               "-DCMAKE_EXE_LINKER_FLAGS=-Wl,-z,relro -Wl,-z,now" -DCMAKE_INSTALL_PREFIX=/usr
               -DQLM_DEB_LAYOUT=ON)


make_part() {
  [ -n "${needs[$1]+set}" ] || fail "no download $1 (${all[*]})"
  # shellcheck disable=SC2086
  bash scripts/install-packages.sh ${needs[$1]}
  case $1 in
    deb-amd64)
      build deb-amd64 "${release_flags[@]}"
      pack deb-amd64 DEB "qlmtovel_${version}_amd64.deb"
      ;;
    deb-arm64)
      build deb-arm64 "${release_flags[@]}" -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
      pack deb-arm64 DEB "qlmtovel_${version}_arm64.deb"
      ;;
    static-x86_64)
      build static-x86_64 -DCMAKE_BUILD_TYPE=Release -DQLM_STATIC=ON
      tarball static-x86_64 "qlmtovel-$version-linux-x86_64-static"
      ;;
    static-aarch64)
      build static-aarch64 -DCMAKE_BUILD_TYPE=Release -DQLM_STATIC=ON \
        -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
      tarball static-aarch64 "qlmtovel-$version-linux-aarch64-static"
      ;;
    windows)
      build windows -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
      zipped windows "qlmtovel-$version-windows-x86_64"
      ;;
    web)
      command -v npm >/dev/null || bash scripts/install-packages.sh npm
      (cd web && npm ci --no-audit --no-fund >/dev/null)  # not --prefix: see scripts/test-web.sh
      build web -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake
      cmake --build build-dist/web --target web_zip
      mv "build-dist/web/qlmtovel-$version-web.zip" dist/
      echo "dist/qlmtovel-$version-web.zip"
      ;;
    source)
      git archive --format=tar --prefix="qlmtovel-$version/" HEAD |
        gzip -9n >"dist/qlmtovel-$version.tar.gz"
      echo "dist/qlmtovel-$version.tar.gz"
      ;;
    *) fail "no download $1 (${all[*]})" ;;
  esac
}

for part in "${parts[@]}"; do
  echo "== $part =="
  make_part "$part"
done

sums=$(cd dist && find . -maxdepth 1 -type f -printf '%P\n' | sort | xargs -d '\n' sha256sum)
echo "$sums" >dist/SHA256SUMS
echo "== dist/SHA256SUMS =="
cat dist/SHA256SUMS
