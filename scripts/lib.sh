# Shared by the scripts: Debian packages the project needs, installed when missing.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# How many jobs the builds and test runs use: JOBS from the environment, else
# one per core.
if [ -n "${JOBS:-}" ]; then
  if ! [[ "$JOBS" =~ ^[1-9][0-9]*$ ]]; then
    echo "JOBS must be a number of jobs (1 or more), not '$JOBS'" >&2
    exit 2
  fi
  JOBS_GIVEN=1
else
  JOBS="$(nproc 2>/dev/null || echo 2)"
  JOBS_GIVEN=0
fi

# libcli11-dev parses the tools' options (the Windows build takes its headers
# too); help2man makes their man pages from their --help; libssl-dev's
# libcrypto hashes files for machine diffs; unicode-data (UnicodeData.txt) gives
# the emulated machine its upcase table; strace records the order of an
# install's writes, flushes and renames in a test and counts system calls in
# install_bench.
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev libhivex-dev libhivex-bin libmspack-dev mscompress python3-pefile attr
  libcli11-dev help2man libssl-dev unicode-data strace)
# libwine:i386 (the i386 architecture enabled) ships the Windows DLLs that the
# version resource tests read; clang-format and clang-tidy check the style of
# a change (scripts/check-style).
TEST_PACKAGES=(clang libclang-rt-14-dev mingw-w64 libwine:i386 clang-format clang-tidy python3)
# The Windows build and the suite under Wine.
WINE_PACKAGES=(mingw-w64 g++-mingw-w64-i686-posix googletest wine wine32:i386 python3 python3-pefile
  osslsigncode openssl)

# Installs the Debian packages among "$@" that are not installed yet.
ensure_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  # Packages of another architecture (wine32:i386) need it enabled first.
  local arch
  for arch in $(printf '%s\n' "${missing[@]}" | sed -n 's/.*:\([a-z0-9]*\)$/\1/p' | sort -u); do
    if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
      echo "== adding the $arch architecture"
      as_root dpkg --add-architecture "$arch"
    fi
  done
  echo "== installing ${missing[*]}"
  echo "   (waits up to $((PACKAGE_LOCK_WAIT / 60)) minutes for another apt-get or dpkg to finish)"
  apt_get_waiting update -q
  apt_get_waiting install -y -q "${missing[@]}"
}

# Seconds the scripts wait for the package manager's locks, and between two
# tries of an apt-get that found one held.
PACKAGE_LOCK_WAIT=1200
PACKAGE_LOCK_RETRY=5

# Runs apt-get "$@" as root, waiting while another apt-get or dpkg holds one
# of the package manager's locks. apt-get waits by itself for dpkg's lock
# (DPkg::Lock::Timeout, saying "Waiting for cache lock"), but gives up at
# once on others, such as that of the package lists another "apt-get update"
# holds: such a run is tried again until PACKAGE_LOCK_WAIT has passed.
apt_get_waiting() {
  local errors status told=0 start=$SECONDS
  errors="$(mktemp)"
  while :; do
    status=0
    as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$PACKAGE_LOCK_WAIT" "$@" \
      2>"$errors" || status=$?
    if [ "$status" -ne 0 ] && grep -q "Could not get lock" "$errors" &&
      [ $((SECONDS - start)) -lt "$PACKAGE_LOCK_WAIT" ]; then
      if [ "$told" = 0 ]; then
        echo "   another apt-get or dpkg holds a lock of the package manager: waiting for it" \
          "($(grep -m1 "Could not get lock" "$errors"))"
        told=1
      fi
      sleep "$PACKAGE_LOCK_RETRY"
      continue
    fi
    cat "$errors" >&2
    rm -f "$errors"
    return "$status"
  done
}

# Runs a command as root (through sudo when not root already).
as_root() {
  if [ "$(id -u)" -ne 0 ]; then sudo "$@"; else "$@"; fi
}

# Configures and builds one preset.
build_preset() {
  local preset="$1"
  echo "== building ($preset)"
  cmake --preset "$preset" -S "$ROOT" >/dev/null
  cmake --build --preset "$preset" -j "$JOBS"
}

# Configures one preset and builds it (or only the targets named after it),
# showing how far the build is in a line every few percent of its steps (or
# every 20 seconds) instead of a line per step; compiler messages and
# failures show as they come.
build_preset_with_progress() {
  local preset="$1"
  shift
  local targets=()
  [ $# -gt 0 ] && targets=(--target "$@")
  echo "== configuring ($preset)"
  cmake --preset "$preset" -S "$ROOT" >/dev/null
  echo "== building ($preset) with $JOBS jobs: a few minutes on a small machine"
  cmake --build --preset "$preset" -j "$JOBS" "${targets[@]}" | build_progress
}

# Filters ninja's output (lines "[STEP/TOTAL] what") to progress lines. A
# new total starts a new count (cmake's own check of the build comes first).
build_progress() {
  local line step total counted=0 percent what shown=-5 last=$SECONDS start=$SECONDS
  while IFS= read -r line; do
    if [[ $line =~ ^\[([0-9]+)/([0-9]+)\]\ (.*)$ ]]; then
      step=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]}
      if (( total != counted )); then counted=$total shown=-5; fi
      (( step > 0 )) || continue
      percent=$(( step * 100 / total ))
      if (( percent >= shown + 5 || SECONDS - last >= 20 || step == total )); then
        # "Building CXX object platform/.../machine.cpp.o" shows as "Building machine.cpp.o".
        what=${BASH_REMATCH[3]}
        printf '   %3d%%  %d of %d steps, %ds: %s %s\n' "$percent" "$step" "$total" $(( SECONDS - start )) \
          "${what%% *}" "${what##*[/ ]}"
        shown=$percent last=$SECONDS
      fi
    elif [[ $line == "ninja: no work to do." ]]; then
      echo "   up to date"
    else
      printf '%s\n' "$line"
    fi
  done
}

# The Windows files that ship (the release bundle), as build targets and as
# the files they make.
SHIPPED_WINDOWS_TARGETS=(quillex_setup tavrix_setup zentris-setup zentris-pack gateway-service)
SHIPPED_WINDOWS_FILES=(quillex_setup.dll tavrix_setup.dll zentris-setup.exe zentris-pack.exe gateway-service.exe)

# The time of the last commit, which reproducible builds stamp and sign with.
source_date_epoch() {
  git -C "$ROOT" log -1 --format=%ct
}

# Sets KEY_PASSPHRASE to the passphrase of the PEM private key $1 when it is
# encrypted (empty when not): the first line of the file $2 when one is
# named, else asked on the terminal. Fails with a message when there is
# neither.
read_key_passphrase() {
  local key="$1" pass_file="${2:-}"
  KEY_PASSPHRASE=""
  grep -q -E '^-----BEGIN ENCRYPTED PRIVATE KEY-----|^Proc-Type: 4,ENCRYPTED' "$key" || return 0
  if [ -n "$pass_file" ]; then
    IFS= read -r KEY_PASSPHRASE <"$pass_file" || true
    [ -n "$KEY_PASSPHRASE" ] || { echo "$pass_file holds no passphrase for $key" >&2; return 1; }
  elif { exec 3<>/dev/tty; } 2>/dev/null; then
    printf 'Passphrase of %s: ' "$key" >&3
    IFS= read -r -s KEY_PASSPHRASE <&3 || true
    printf '\n' >&3
    exec 3<&-
    [ -n "$KEY_PASSPHRASE" ] || { echo "no passphrase given for $key" >&2; return 1; }
  else
    echo "$key is encrypted and there is no terminal to ask its passphrase on: name a file that holds it" >&2
    return 1
  fi
}
