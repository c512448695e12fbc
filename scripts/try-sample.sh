#!/usr/bin/env bash
# Builds the converter and starts it on the bundled sample userbase. The USERS.DAT it writes
# goes to build/, where it harms nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh cmake ninja-build g++

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQLM_TESTS=OFF -DQLM_BENCH=ON >/dev/null
cmake --build build --target qlmtovel make_userbase
exec build/qlmtovel sample/users.qlm build/USERS.DAT
