# bash completion for qlmtovel: its options while no path has come, then file names.
# Installed as bash-completion/completions/qlmtovel, where bash-completion loads it on demand.

_qlmtovel() {
  local options="--acp-from-level --acp= --eall --no-eall --overwrite --keep --batch --any-records --acp-map= --list --csv --json --backup --backup= -- -h --help -V --version"
  # The words up to the cursor, split at blanks only: bash's own split would cut --acp=NAME
  # at its "=".
  local words
  read -ra words <<<"${COMP_LINE:0:COMP_POINT}"
  local current=""
  if [[ ${COMP_LINE:0:COMP_POINT} != *[[:blank:]] && ${#words[@]} -gt 1 ]]; then
    current=${words[-1]}
    unset 'words[-1]'
  fi
  local word
  for word in "${words[@]:1}"; do
    # After "--" or the first path every word is a path (or ignored): files only.
    if [[ $word == -- || $word != --* ]]; then
      COMPREPLY=()
      return
    fi
  done
  if [[ $current == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$current")
    [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
    return
  fi
  COMPREPLY=()
}

# -o default: an empty answer gives readline's completion of file names.
complete -o default -F _qlmtovel qlmtovel
