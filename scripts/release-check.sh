#!/usr/bin/env bash
# The downloads are reproducible: scripts/release.sh, run in two clean clones of the last commit
# (at paths of different lengths, side by side, each with half the processors), makes the same
# bytes. By default for the
# static x86-64 tarball and the web zip, the quickest pair that holds a native and a WebAssembly
# program; the arguments name other downloads (see scripts/release.sh). Changes not committed
# are not in the clones.
set -euo pipefail
cd "$(dirname "$0")/.."

print_packages=0
[ "${1:-}" != --packages ] || { print_packages=1; shift; }
parts=("$@")
((${#parts[@]})) || parts=(static-x86_64 web)
if ((print_packages)); then
  bash scripts/release.sh --packages "${parts[@]}"
  exit 0
fi
# Installed once, here: the two clones run side by side and must find them there.
# shellcheck disable=SC2046
bash scripts/install-packages.sh $(bash scripts/release.sh --packages "${parts[@]}")

commit=$(git rev-parse HEAD)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for clone in one another-clone; do
  git clone --quiet --no-hardlinks --no-checkout . "$work/$clone"
  git -C "$work/$clone" checkout --quiet "$commit"
done
jobs=$(( $(nproc) / 2 ))
((jobs >= 2)) || jobs=2
pids=()
for clone in one another-clone; do
  (cd "$work/$clone" && JOBS=$jobs bash scripts/release.sh "${parts[@]}") >"$work/$clone.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in 0 1; do
  wait "${pids[$i]}" || failed=1
done
for clone in one another-clone; do
  echo "== scripts/release.sh ${parts[*]}, commit ${commit:0:12}, in $work/$clone =="
  cat "$work/$clone.log"
done
if ((failed)); then
  echo "release check: scripts/release.sh failed in a clone (its output above)" >&2
  exit 1
fi
if ! diff "$work/one/dist/SHA256SUMS" "$work/another-clone/dist/SHA256SUMS"; then
  echo "release check: the two clones made different downloads" >&2
  exit 1
fi
echo "the same bytes from both clones:"
cat "$work/one/dist/SHA256SUMS"
