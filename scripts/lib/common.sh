# Shared by scripts/run and scripts/test: installs the Debian packages that
# are missing, so that a fresh Debian 12 machine can build and test Korvan.

KORVAN_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

KORVAN_PACKAGES=(
  cmake ninja-build g++ pkg-config
  clang libclang-rt-14-dev            # sanitizer build and libFuzzer targets
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-serialport-dev libgl-dev
  libgtest-dev libgmock-dev
  fonts-wqy-microhei                  # renders the Chinese captions
  iproute2                            # network-namespace discovery test
  xvfb xauth x11-utils imagemagick    # screenshots of the running program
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
