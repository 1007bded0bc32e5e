# SPDX-License-Identifier: Apache-2.0
# Shared by scripts/run, scripts/test and scripts/package: installs the Debian
# packages that are missing, so that a fresh Debian 12 machine can build, run,
# package and test Korvan. scripts/run installs only the first list.

KORVAN_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# Building and running the program, korvan-cli, the virtual reader and the gateway.
KORVAN_BUILD_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
  qt6-charts-dev libqt6opengl6-dev    # the Statistics tab's charts (their CMake package needs Qt OpenGL)
  qt6-translations-l10n               # Qt's own texts (box buttons, file dialogs) in Chinese
  fonts-wqy-microhei                  # renders the Chinese captions
  libpaho-mqtt-dev libtomlplusplus-dev # the gateway's MQTT client and configuration file
  libsystemd-dev                      # the gateway tells systemd it is ready and alive (sd_notify)
  zlib1g-dev                          # the gateway spool's record checksums (CRC-32)
  libcpp-httplib-dev                  # the gateway's web console, JSON API and metrics (HTTP, HTTPS)
  ccache                              # rebuilds after a branch switch come from the cache
)

# The Debian packages (scripts/package): dpkg-shlibdeps finds their dependencies.
KORVAN_PACKAGE_PACKAGES=(dpkg-dev)

# The tests, on top of both lists above.
KORVAN_TEST_PACKAGES=(
  "${KORVAN_PACKAGE_PACKAGES[@]}"
  clang libclang-rt-14-dev            # sanitizer build and libFuzzer targets
  libgtest-dev libgmock-dev
  iproute2                            # network-namespace discovery test
  xvfb xauth                          # xvfb-run: scripts/run without a display
  openbox imagemagick                 # a window manager under Xvfb and its screenshots (docs/screenshots)
  tshark                              # decodes the LLRP frames of the interoperability tests
  lintian make python3                # the Debian packages' check, and the examples built against them
  mosquitto mosquitto-clients python3-paho-mqtt # the gateway's broker and independent consumers
  chromium chromium-driver python3-selenium # the gateway's web console in a real browser
  prometheus                          # scrapes the gateway's /metrics; promtool checks the exposition
)

# korvan_install_missing PACKAGE...: apt-get installs those not installed yet.
korvan_install_missing() {
  local missing=() package
  for package in "$@"; do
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
    korvan_install_missing "${wanted[@]}"
  fi
  # npm ci again whenever the lock file is newer than the installed tree.
  if [[ ! -f node_modules/.package-lock.json || package-lock.json -nt node_modules/.package-lock.json ]]; then
    (cd "$KORVAN_ROOT" && npm ci --no-audit --no-fund)
  fi
}
