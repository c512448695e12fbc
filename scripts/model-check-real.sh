#!/usr/bin/env bash
# The model check of writing USERS.DAT on real POSIX files: the table of the in-process check
# (tests/app/model_check_test.cpp) of backup options and target states, run by the built
# program on a tmpfs and on the disk, as root and as nobody (with its own XDG_STATE_HOME), each
# run stopped at every call of each file system call it makes, by strace: the call fails (EIO),
# a signal comes at it (SIGTERM), the same signal comes again at the next such call while the
# first is handled, or the process is killed there (SIGKILL). Each stop is followed by the
# next run: of the same user, of the other user, and of the same user once the target was renamed
# meanwhile. After each: the userbase is unchanged; USERS.DAT is the old bytes
# or the whole new file, or a copy of the old bytes is kept and the next run puts them back;
# after a whole run the backup is exactly the old bytes; no other name's bytes, inode or mode
# changed; a read-only target is never written; the last line says what is true. (A power cut
# cannot be made on real files here: the in-process check makes those.)
#
# Usage: scripts/model-check-real.sh [--sample] [PROGRAM]
#   --sample: a few cases and every fifteenth stop, in well under half a minute (the suite's).
#   PROGRAM: the built qlmtovel (default build/qlmtovel).
#   EVERY=N: the whole table, every Nth stop of each case (default 1: every stop).
# Needs root (to make other users' files and to run as nobody) and ptrace (strace): where
# either is missing it says so and exits 77, the test suite's "skipped".
set -uo pipefail
cd "$(dirname "$0")/.."

sample=0
if [ "${1:-}" = --sample ]; then
  sample=1
  shift
fi
program=$(realpath "${1:-build/qlmtovel}")
# A sanitizer build's leak check cannot run under a tracer: it would end every traced run with
# a fatal error of its own. The other checks stay on.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

skip() {
  echo "model-check-real: $1: skipped"
  exit 77
}
[ "$(id -u)" = 0 ] || skip "needs root, to make other users' files and run as nobody"
command -v strace >/dev/null || skip "needs strace"
strace -qq -o /dev/null -e trace=getpid true 2>/dev/null || skip "needs ptrace (strace cannot trace here)"
command -v setpriv >/dev/null || skip "needs setpriv"
getent passwd nobody >/dev/null && getent passwd daemon >/dev/null &&
  getent group staff >/dev/null || skip "needs the users nobody and daemon and the group staff"
[ -x "$program" ] || {
  echo "model-check-real: no program at $program" >&2
  exit 1
}
nogroup=$(id -gn nobody)

top=$(mktemp -d "${TMPDIR:-/tmp}/qlm-model-real.XXXXXX")
shm=""
if [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ]; then shm=$(mktemp -d /dev/shm/qlm-model-real.XXXXXX); fi
trap 'rm -rf "$top" ${shm:+"$shm"}' EXIT
chmod 0755 "$top" ${shm:+"$shm"}

userbase=$top/users.qlm
head -c $((1781 * 3)) sample/users.qlm >"$userbase"
old=$top/old
# Two records of bytes that no conversion makes.
awk 'BEGIN { for (i = 0; i < 2000; i++) printf "%c", 97 + i % 23 }' >"$old"

# The file system calls at which a run is stopped.
calls=openat,read,pread64,write,pwrite64,ftruncate,fsync,fdatasync,rename,renameat,renameat2
calls+=,link,linkat,unlink,unlinkat,close,newfstatat,fstat,statx,flock,fcntl,utimensat
calls+=,fchown,fchmod,fsetxattr,fgetxattr,flistxattr,readlink,readlinkat,getdents64,mkdir
calls+=,mkdirat,fstatfs,statfs

options=("none" "--backup" "--backup=.qlm" "--backup=.log")
states=("none" "file" "second-name" "link" "read-only" "another-user" "sticky" "no-new-file"
        "older-backup" "older-backup-link" "older-backup-folder" "older-backup-other")
runners=(root nobody)
places=("disk:$top")
[ -n "$shm" ] && places+=("tmpfs:$shm")
if ((sample)); then
  options=("none" "--backup")
  states=("file" "another-user")
  runners=(nobody)
  places=("${places[-1]}")
fi

# The next runs after each stop: the same user's; the other user's (root's after nobody's, and
# the other way round); the same user's once the target was renamed meanwhile.
nexts=(same other renamed)
((sample)) && nexts=(same)

faults=0
stops=0
runs=0

fault() {
  faults=$((faults + 1))
  echo "FAULT: $*"
}

# The case folder `$1` for the runner `$2`, the option `$3` and the state `$4`.
stage() {
  local dir=$1 runner=$2 option=$3 state=$4
  rm -rf "$dir"
  mkdir -p "$dir/bbs"
  local who
  for who in root nobody; do
    mkdir -p "$dir/state-$who" "$dir/tmp-$who"
    chown "$who:" "$dir/state-$who" "$dir/tmp-$who"
    chmod 0700 "$dir/state-$who" "$dir/tmp-$who"
  done
  local bbs=$dir/bbs
  local base=users.qlm
  [ "$option" = "--backup=.qlm" ] && base=USERS.DAT.qlm
  cp "$userbase" "$bbs/$base"
  [ "$option" = "--backup=.log" ] && echo "the log so far" >"$bbs/USERS.DAT.log"
  local target=$bbs/USERS.DAT
  case $state in
    none) ;;
    link)
      mkdir "$bbs/real"
      cp "$old" "$bbs/real/USERS.DAT"
      ln -s real/USERS.DAT "$target"
      chown -h "$runner:" "$target" "$bbs/real" "$bbs/real/USERS.DAT"
      ;;
    *) cp "$old" "$target" ;;
  esac
  chown -R "$runner:" "$bbs"
  case $state in
    second-name) ln "$target" "$bbs/OTHER.DAT" ;;
    read-only) chmod 0444 "$target" ;;
    another-user)
      chown daemon:staff "$bbs" "$target"
      chmod 2775 "$bbs"
      chmod 0664 "$target"
      ;;
    sticky)
      chown root:root "$bbs"
      chmod 1777 "$bbs"
      chown daemon:staff "$target"
      chmod 0666 "$target"
      ;;
    no-new-file)
      chown daemon:staff "$bbs"
      chmod 0555 "$bbs"
      ;;
    older-backup) echo "an older backup" >"$bbs/USERS.DAT~" ;;
    older-backup-link)
      echo "what the link names" >"$bbs/PRECIOUS"
      ln -s PRECIOUS "$bbs/USERS.DAT~"
      ;;
    older-backup-folder)
      mkdir "$bbs/USERS.DAT~"
      echo "a file in it" >"$bbs/USERS.DAT~/inside"
      ;;
    older-backup-other)
      chown root:root "$bbs"
      chmod 1777 "$bbs"
      echo "another user's older backup" >"$bbs/USERS.DAT~"
      chown daemon:daemon "$bbs/USERS.DAT~"
      ;;
  esac
  [ "$state" = no-new-file ] || [ "$state" = another-user ] || [ "$state" = sticky ] ||
    [ "$state" = older-backup-other ] || chown "$runner:" "$bbs"
}

# Every name under the case's bbs with its inode, mode, kind and bytes' sum.
snapshot() {
  (cd "$1/bbs" && find . -mindepth 1 -printf '%P %i %m %y\n' | sort | while read -r name rest; do
    sum=-
    [ -f "$name" ] && [ ! -L "$name" ] && sum=$(cksum <"$name" | cut -d' ' -f1)
    echo "$name $rest $sum"
  done)
}

# Runs the program in the case folder as the runner, under strace with `inject` when given.
# Output to $dir/out (or the log).
run() {
  local dir=$1 runner=$2 option=$3 inject=$4
  local words=(--batch --acp=NOR --no-eall --overwrite)
  [ "$option" != none ] && words+=("$option")
  local base=users.qlm
  [ "$option" = "--backup=.qlm" ] && base=USERS.DAT.qlm
  words+=("bbs/$base" bbs/USERS.DAT)
  local as=()
  [ "$runner" = nobody ] && as=(setpriv --reuid=nobody --regid="$nogroup" --groups=staff --)
  local tracer=()
  [ -n "$inject" ] && tracer=(strace -f -qq -o /dev/null -e "trace=${inject%%:*}" -e "inject=$inject" --)
  local output=$dir/out
  [ "$option" = "--backup=.log" ] && output=$dir/bbs/USERS.DAT.log
  runs=$((runs + 1))
  # (The shell's own "Killed" and "Terminated" lines go nowhere.)
  { (cd "$dir" && "${as[@]}" env XDG_STATE_HOME="$dir/state-$runner" TMPDIR="$dir/tmp-$runner/" \
    "${tracer[@]}" "$program" "${words[@]}" >"$output" 2>&1 </dev/null); } 2>/dev/null
  status=$?
  cp "$output" "$dir/report" 2>/dev/null
}

# The file USERS.DAT's bytes stand in.
realTarget() {
  if [ "$2" = link ]; then echo "$1/bbs/real/USERS.DAT"; else echo "$1/bbs/USERS.DAT"; fi
}

# Whether the state or temporary folders keep a file that ends with the old bytes.
copyKept() {
  local f size
  size=$(stat -c %s "$old")
  while IFS= read -r -d '' f; do
    tail -c "$size" "$f" | cmp -s - "$old" && return 0
  done < <(find "$1"/state-* "$1"/tmp-* -type f -print0 2>/dev/null)
  return 1
}

# The checks after a run. $5: the snapshot before the stage was run; $6: "next" for the next run.
check() {
  local dir=$1 runner=$2 option=$3 state=$4 before=$5 moment=$6 label=$7
  local target had=1
  target=$(realTarget "$dir" "$state")
  [ "$state" = none ] && had=0
  local base=users.qlm
  [ "$option" = "--backup=.qlm" ] && base=USERS.DAT.qlm
  cmp -s "$dir/bbs/$base" "$userbase" || fault "$label: the userbase's bytes changed"
  local whole=0
  if [ -f "$target" ] && cmp -s "$target" "$fresh"; then
    whole=1
  elif ((had)) && [ -f "$target" ] && cmp -s "$target" "$old"; then
    whole=1
  elif ((!had)) && [ ! -e "$target" ]; then
    whole=1
  fi
  if ((!whole)); then
    if [ "$moment" = next ]; then
      fault "$label: the next run did not put the old bytes back"
    elif ! copyKept "$dir"; then
      fault "$label: USERS.DAT is neither old nor whole new, and no copy is kept"
    fi
  fi
  if [ "$state" = read-only ] && ! cmp -s "$target" "$old"; then
    fault "$label: a read-only USERS.DAT was written"
  fi
  local line
  line=$(tr -d '\r' <"$dir/report" | sed '/^ *$/d' | tail -n 1)
  case $line in
    *"succesfully converted"* | *"is the whole new file"*)
      cmp -s "$target" "$fresh" || fault "$label: the last line says converted, USERS.DAT is not: $line" ;;
    *"is as it was"* | *"put back as it was"*)
      [ "$moment" != stopped ] || cmp -s "$target" "$old" ||
        fault "$label: the last line says as it was, USERS.DAT is not: $line" ;;
  esac
  local backup=""
  case $option in
    --backup) backup=USERS.DAT~ ;;
  esac
  [ "$state" = link ] && [ -n "$backup" ] && backup=real/$backup
  if [ -n "$backup" ] && ((had)) && [ "$moment" = whole ] && [ "$status" = 0 ]; then
    cmp -s "$dir/bbs/$backup" "$old" || fault "$label: after a whole run the backup is not the old bytes"
  fi
  # Every other name as it was.
  local name rest after
  after=$(snapshot "$dir")
  while read -r name rest; do
    case $name in
      USERS.DAT | real/USERS.DAT | USERS.DAT.log | "$backup") continue ;;
    esac
    grep -qxF "$name $rest" <<<"$after" ||
      fault "$label: another name's bytes, inode or mode changed: $name"
  done <<<"$before"
}

# The whole new file, as a run onto no target makes it.
reference=$top/reference
stage "$reference" root none none
run "$reference" root none ""
fresh=$top/fresh
cp "$reference/bbs/USERS.DAT" "$fresh"

every=${EVERY:-1}
((sample)) && every=15
cases=0
for place in "${places[@]}"; do
  where=${place#*:}
  for runner in "${runners[@]}"; do
    for option in "${options[@]}"; do
      for state in "${states[@]}"; do
        cases=$((cases + 1))
        dir=$where/case
        label="${place%%:*} $runner $option $state"
        stage "$dir" "$runner" "$option" "$state"
        before=$(snapshot "$dir")
        run "$dir" "$runner" "$option" ""
        check "$dir" "$runner" "$option" "$state" "$before" whole "$label, a whole run"
        # The whole run once more, traced: which calls it makes, and how many of each.
        stage "$dir" "$runner" "$option" "$state"
        : >"$top/trace"
        chown "$runner" "$top/trace"
        as=()
        [ "$runner" = nobody ] && as=(setpriv --reuid=nobody --regid="$nogroup" --groups=staff --)
        words=(--batch --acp=NOR --no-eall --overwrite)
        [ "$option" != none ] && words+=("$option")
        base=users.qlm
        [ "$option" = "--backup=.qlm" ] && base=USERS.DAT.qlm
        (cd "$dir" && "${as[@]}" env XDG_STATE_HOME="$dir/state-$runner" TMPDIR="$dir/tmp-$runner/" \
          strace -f -qq -o "$top/trace" -e "trace=$calls" "$program" "${words[@]}" "bbs/$base" \
          bbs/USERS.DAT >/dev/null 2>&1 </dev/null)
        mapfile -t counted < <(sed -E 's/^[0-9]+ +//; s/\(.*//' "$top/trace" | grep -E '^[a-z0-9_]+$' |
          sort | uniq -c | awk '{print $2 ":" $1}')
        n=0
        for entry in "${counted[@]}"; do
          call=${entry%%:*}
          count=${entry#*:}
          for ((k = 1; k <= count; k++)); do
            n=$((n + 1))
            ((n % every == 0)) || continue
            for stop in "error=EIO" "signal=SIGTERM" "signal=SIGKILL" "twice"; do
              stops=$((stops + 1))
              stopLabel="$label, $stop at $call #$k"
              # Each next run after a stopped run of its own, made again the same way.
              for next in "${nexts[@]}"; do
                stage "$dir" "$runner" "$option" "$state"
                before=$(snapshot "$dir")
                if [ "$stop" = twice ]; then
                  # SIGTERM at this call and again at the next of its kind, while it is handled.
                  run "$dir" "$runner" "$option" "$call:signal=SIGTERM:when=$k..$((k + 1))"
                else
                  run "$dir" "$runner" "$option" "$call:$stop:when=$k"
                fi
                target=$(realTarget "$dir" "$state")
                rm -f "$top/left"
                [ -f "$target" ] && cp "$target" "$top/left"
                # A run that said it converted is done: no next run may find less.
                said=$(tr -d '\r' <"$dir/report" | sed '/^ *$/d' | tail -n 1)
                converted=0
                [[ $said == *"succesfully converted"* ]] && converted=1
                case $next in
                  same)
                    check "$dir" "$runner" "$option" "$state" "$before" stopped "$stopLabel"
                    run "$dir" "$runner" "$option" ""
                    check "$dir" "$runner" "$option" "$state" "$before" next \
                      "$stopLabel, then the next run"
                    ;;
                  other)
                    other=root
                    [ "$runner" = root ] && other=nobody
                    run "$dir" "$other" "$option" ""
                    check "$dir" "$other" "$option" "$state" "$before" other \
                      "$stopLabel, then the next run, $other's"
                    ;;
                  renamed)
                    [ -e "$dir/bbs/USERS.DAT" ] || [ -L "$dir/bbs/USERS.DAT" ] || continue
                    mv "$dir/bbs/USERS.DAT" "$dir/bbs/USERS.OLD"
                    run "$dir" "$runner" "$option" ""
                    kept=$dir/bbs/USERS.OLD
                    [ "$state" = link ] && kept=$dir/bbs/real/USERS.DAT
                    cmp -s "$kept" "$old" || cmp -s "$kept" "$top/left" ||
                      fault "$stopLabel, then the next run, the target renamed meanwhile: the renamed target changed"
                    cmp -s "$dir/bbs/$base" "$userbase" ||
                      fault "$stopLabel, then the next run, the target renamed meanwhile: the userbase's bytes changed"
                    ;;
                esac
                if ((converted)); then
                  kept=$target
                  [ "$next" = renamed ] && [ "$state" != link ] && kept=$dir/bbs/USERS.OLD
                  cmp -s "$kept" "$fresh" ||
                    fault "$stopLabel, then the next run ($next): it said it converted, and USERS.DAT is not the whole new file"
                fi
              done
            done
          done
        done
      done
    done
  done
done
echo "model-check-real: ${#places[@]} places x ${#runners[@]} users x ${#options[@]} options x" \
  "${#states[@]} states = $cases cases; $stops stops tried, $runs runs; $faults faults"
((faults == 0))
