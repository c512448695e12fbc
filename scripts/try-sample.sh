#!/usr/bin/env bash
# Builds the converter and starts it on the bundled sample userbase. The USERS.DAT it writes
# goes to build/, where it harms nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
for package in cmake ninja-build g++; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
if ((${#missing[@]})); then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQLM_TESTS=OFF -DQLM_BENCH=ON >/dev/null
cmake --build build --target qlmtovel make_userbase
exec build/qlmtovel sample/users.qlm build/USERS.DAT
