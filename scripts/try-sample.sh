#!/usr/bin/env bash
# Builds the converter in a folder of its own, build-sample/, and starts it on the bundled sample
# userbase. The USERS.DAT it writes goes there too, where it harms nothing; build/, the
# developers' folder, keeps its settings and its tests.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh cmake ninja-build g++

cmake -S . -B build-sample -G Ninja -DCMAKE_BUILD_TYPE=Release -DQLM_TESTS=OFF -DQLM_BENCH=OFF \
  >/dev/null
cmake --build build-sample --target qlmtovel
exec build-sample/qlmtovel sample/users.qlm build-sample/USERS.DAT
