# Shared by scripts/run and scripts/test: installs the Debian packages that
# are missing, so that a fresh Debian 12 machine can build and test Korvan.

KORVAN_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

KORVAN_PACKAGES=(
  cmake ninja-build g++ pkg-config
  clang libclang-rt-14-dev            # sanitizer build and libFuzzer targets
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
  qt6-charts-dev libqt6opengl6-dev    # the Statistics tab's charts (their CMake package needs Qt OpenGL)
  qt6-translations-l10n               # Qt's own texts (box buttons, file dialogs) in Chinese
  libgtest-dev libgmock-dev
  fonts-wqy-microhei                  # renders the Chinese captions
  iproute2                            # network-namespace discovery test
  xvfb xauth                          # xvfb-run: scripts/run without a display
  tshark                              # decodes the LLRP frames of the interoperability tests
  ccache                              # rebuilds after a branch switch come from the cache
  dpkg-dev lintian make python3       # the Debian package, its check, and the examples built against it
)

korvan_install_missing() {
  local missing=() package
  for package in "${KORVAN_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  if ((${#missing[@]} == 0)); then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [[ $(id -u) -ne 0 ]]; then
    if ! command -v sudo >/dev/null; then
      echo "These packages are missing and this user cannot install them: ${missing[*]}" >&2
      return 1
    fi
    sudo=(sudo)
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Node.js runs the LLRP peers of the tests (llrpjs, pinned in package-lock.json).
# Debian's packages are installed only where no node/npm is on the PATH.
korvan_install_node_modules() {
  local wanted=()
  command -v node >/dev/null || wanted+=(nodejs)
  command -v npm >/dev/null || wanted+=(npm)
  if ((${#wanted[@]} > 0)); then
    KORVAN_PACKAGES=("${wanted[@]}") korvan_install_missing
  fi
  # npm ci again whenever the lock file is newer than the installed tree.
  if [[ ! -f node_modules/.package-lock.json || package-lock.json -nt node_modules/.package-lock.json ]]; then
    (cd "$KORVAN_ROOT" && npm ci --no-audit --no-fund)
  fi
}
