# Shared by the scripts: Debian packages the project needs, installed when missing.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="$(nproc 2>/dev/null || echo 2)"

# libcli11-dev parses the tools' options (the Windows build takes its headers too);
# libssl-dev's libcrypto hashes files for machine diffs.
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev libhivex-dev libhivex-bin libmspack-dev mscompress python3-pefile attr
  libcli11-dev libssl-dev)
# libwine:i386 (the i386 architecture enabled) ships the Windows DLLs that the
# version resource tests read.
TEST_PACKAGES=(clang libclang-rt-14-dev mingw-w64 libwine:i386)
# The Windows build and the suite under Wine.
WINE_PACKAGES=(mingw-w64 g++-mingw-w64-i686-posix googletest wine wine32:i386 python3)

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
  as_root apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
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
