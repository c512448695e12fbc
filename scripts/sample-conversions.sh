# Sourced by the scripts that check a build's program on the bundled sample (package-check.sh,
# build-matrix.sh): the two sets of keys, a conversion with each, and the comparison with the
# normal build's USERS.DAT. The caller defines `work` (a temporary folder) and `fail`.

# Two sets of piped keys: the defaults (levels as ACP names, no EALL messages), and the ACP
# name SYS for every user with EALL messages allowed; each ends with the blank that starts.
key_sets=($'\r\r ' $'NSYS\ry ')

# convert NAME PROGRAM...: the sample converted once per key set into $work/NAME/K/USERS.DAT.
convert() {
  local name=$1
  shift
  for k in "${!key_sets[@]}"; do
    local out="$work/$name/$k"
    mkdir -p "$out"
    printf '%s' "${key_sets[$k]}" | "$@" sample/users.qlm "$out/USERS.DAT" >"$out/output.txt" ||
      fail "$name: the conversion failed: $(cat "$out/output.txt")"
    grep -q 'converted :  6 users' "$out/output.txt" ||
      fail "$name: no summary of 6 users: $(cat "$out/output.txt")"
  done
}

# same_as_reference NAME: its USERS.DAT files are the normal build's, byte for byte.
same_as_reference() {
  for k in "${!key_sets[@]}"; do
    cmp "$work/reference/$k/USERS.DAT" "$work/$1/$k/USERS.DAT" ||
      fail "$1: USERS.DAT differs from the normal build's (keys ${key_sets[$k]@Q})"
  done
  echo "$1: the sample's USERS.DAT is the normal build's, with both sets of keys"
}
