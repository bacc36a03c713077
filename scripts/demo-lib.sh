# Helpers of the demo scripts. The caller sets MACHINE_TOOL, SETUP and WORK
# (a scratch directory) and exports ZENTRIS_MACHINE.

# Headings in bold on a terminal, unless NO_COLOR is set (no-color.org);
# plain text when the output goes to a file or a pipe.
if [ -t 1 ] && [ -z "${NO_COLOR:-}" ]; then
  say() { printf '\n\033[1m== %s\033[0m\n' "$*"; }
else
  say() { printf '\n== %s\n' "$*"; }
fi
host() { "$MACHINE_TOOL" hostpath "$1"; }
put() {  # put WINPATH TEXT: a file on the machine
  local target; target="$(host "$1")"
  mkdir -p "$(dirname "$target")"
  printf '%b' "$2" > "$target"
}
show_files() {  # the files under a Windows directory, as Windows paths
  local dir; dir="$(host "$1")"
  [ -d "$dir" ] || { echo "   (no $1)"; return; }
  (cd "$dir" && find . -type f | sort) | while read -r file; do
    file="${file#./}"
    printf '   %s\\%s\n' "$1" "${file//\//\\}"
  done
}
run_setup() {  # run_setup ENTRY LIBRARY PARAMETER-FILE
  echo "\$ zentris-setup $1 $2 --params $(basename "$3")"
  sed 's/^/    /' "$3"
  echo "--- messages for the host:"
  set +e
  "$SETUP" "$1" "$2" --params "$3" | sed 's/^/   > /'
  local status=${PIPESTATUS[0]}
  set -e
  echo "--- exit status $status"
  return 0
}
preview_setup() {  # preview_setup ENTRY LIBRARY PARAMETER-FILE: the run on a copy
  echo "\$ zentris-setup --preview $1 $2 --params $(basename "$3")"
  set +e
  "$SETUP" --preview "$1" "$2" --params "$3" | sed 's/^/   > /'
  local status=${PIPESTATUS[0]}
  set -e
  echo "--- exit status $status"
  return 0
}

# The rule hives come from a scratch machine: rules entered there with reg
# add, saved as hive files with reg save.
make_rule_hives() {  # make_rule_hives DIR TAG
  local scratch="$WORK/rules-machine"
  local m=("$MACHINE_TOOL" --machine "$scratch")
  "${m[@]}" init >/dev/null
  mkdir -p "$("${m[@]}" hostpath 'C:\Rules')"
  for rule in RSTOPROP RSTOX400 RUTOPROP RUTOX400; do
    "${m[@]}" reg add "HKLM\\Rules\\$rule\\Default" /v Description /d "$2 rule set $rule" /f >/dev/null
    "${m[@]}" reg add "HKLM\\Rules\\$rule\\Default" /v Priority /t REG_DWORD /d 1 /f >/dev/null
    "${m[@]}" reg save "HKLM\\Rules\\$rule" "C:\\Rules\\$rule.key" /y >/dev/null
    cp "$("${m[@]}" hostpath "C:\\Rules\\$rule.key")" "$1/$rule.key"
  done
}
