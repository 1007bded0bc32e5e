#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The .deb files that scripts/package made in PACKAGE_DIR: each package's
# files, the library's SONAME and exports, Debian's hardening in the
# binaries, the dependencies between the packages and on the system's
# libraries, the library's shlibs and ldconfig trigger, and lintian: no error,
# and no warning that README.md does not explain.
#   check_contents.sh PACKAGE_DIR README
set -euo pipefail
package_dir="$1" readme="$2"
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
deb_of() { { ls -1 "$package_dir/$1"_*.deb 2>/dev/null || true; } | tail -n 1; }

library="$(deb_of librfid-standardprotocol1)" development="$(deb_of librfid-standardprotocol-dev)"
program="$(deb_of korvan)" gateway="$(deb_of korvan-gateway)"
for deb in "$library" "$development" "$program" "$gateway"; do
  [[ -n "$deb" ]] || { echo "FAIL: a package is missing in $package_dir: $(ls "$package_dir")" >&2; exit 1; }
done
debs=("$library" "$development" "$program" "$gateway")

contents_of() { dpkg-deb -c "$1" | awk '{print $6}'; }
multiarch_lib="$(contents_of "$library" | grep -o '^\./usr/lib/[^/]*-linux-gnu[^/]*/' | head -n 1)"
[[ -n "$multiarch_lib" ]] || fail "the library is not in a multiarch directory"

# The library file carries the version of the header it ships with.
header_version="$(dpkg-deb --fsys-tarfile "$development" | tar -xO ./usr/include/RFID_StandardProtocol.h |
  sed -n 's/^#define RFID_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' | paste -sd.)"
[[ "$header_version" =~ ^1\.[0-9]+\.[0-9]+$ ]] || fail "the header's RFID_VERSION_* give '$header_version'"

# Package, then the paths it holds; every package also holds its copyright and changelog.
expected_files=(
  "$library" "${multiarch_lib}libRFID_StandardProtocol.so.$header_version" "${multiarch_lib}libRFID_StandardProtocol.so.1"
  "$development" "${multiarch_lib}libRFID_StandardProtocol.so" "${multiarch_lib}pkgconfig/RFID_StandardProtocol.pc"
  "$development" ./usr/include/RFID_StandardProtocol.h
  "$program" ./usr/bin/korvan ./usr/bin/korvan-cli ./usr/bin/korvan-reader-sim ./usr/share/applications/korvan.desktop
  "$program" ./usr/share/icons/hicolor/64x64/apps/korvan.png ./usr/share/man/man1/korvan.1.gz
  "$program" ./usr/share/man/man1/korvan-cli.1.gz ./usr/share/man/man1/korvan-reader-sim.1.gz
  "$gateway" ./usr/bin/korvan-gateway ./etc/korvan/gateway.toml ./usr/lib/systemd/system/korvan-gateway.service
  "$gateway" ./usr/share/man/man1/korvan-gateway.1.gz
)
deb=""
for entry in "${expected_files[@]}"; do
  if [[ "$entry" == *.deb ]]; then
    deb="$entry"
    continue
  fi
  contents_of "$deb" | grep -qxF "$entry" || fail "$(basename "$deb") lacks $entry"
done
for deb in "${debs[@]}"; do
  package="$(dpkg-deb -f "$deb" Package)"
  for doc in copyright changelog.gz; do
    contents_of "$deb" | grep -qxF "./usr/share/doc/$package/$doc" || fail "$package lacks its $doc"
  done
done
# dpkg installs them side by side only if no file is in two of them.
shared="$(for deb in "${debs[@]}"; do contents_of "$deb" | grep -v '/$'; done | sort | uniq -d)"
[[ -z "$shared" ]] || fail "files in more than one package: $shared"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$scratch"; done
library_file="$scratch/${multiarch_lib}libRFID_StandardProtocol.so.$header_version"
soname="$(readelf -d "$library_file" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')"
[[ "$soname" == libRFID_StandardProtocol.so.1 ]] || fail "SONAME is '$soname'"
# The release build exports the header's functions and nothing of the C++ inside.
bash "$(dirname "$0")/../reader/exported_symbols.sh" "$library_file" "$scratch/usr/include/RFID_StandardProtocol.h" ||
  fail "the library exports other symbols than its header's functions"
if readelf -d "$scratch/usr/bin/korvan-cli" | grep -qE 'R(UN)?PATH'; then fail "korvan-cli carries a run path"; fi
# Debian's hardening flags reached the release build: full RELRO, bind now, stack protector, fortified calls.
for binary in "$library_file" "$scratch/usr/bin/korvan" "$scratch/usr/bin/korvan-cli"; do
  name="$(basename "$binary")" segments="$(readelf -lW "$binary")" dynamic="$(readelf -dW "$binary")"
  symbols="$(nm -D "$binary")"
  grep -q GNU_RELRO <<<"$segments" || fail "$name has no RELRO segment"
  grep -qE 'BIND_NOW|FLAGS.*\bNOW\b' <<<"$dynamic" || fail "$name is not linked with -z now"
  grep -q ' U __stack_chk_fail' <<<"$symbols" || fail "$name has no stack protector"
done
grep -q ' U __.*_chk@' <<<"$(nm -D "$library_file")" || fail "the library calls no fortified function"

depends_of() { dpkg-deb -f "$1" Depends; }
version="$(dpkg-deb -f "$program" Version)"
library_dependency="librfid-standardprotocol1 (= $version)"
for entry in "$program:$library_dependency" "$program:libqt6core6" "$program:libqt6widgets6" \
  "$program:qt6-qpa-plugins" "$development:$library_dependency" "$library:libc6" "$library:libstdc++6"; do
  deb="${entry%%:*}" dependency="${entry#*:}"
  grep -qF "$dependency" <<<"$(depends_of "$deb")" || fail "$(basename "$deb") Depends lacks $dependency: $(depends_of "$deb")"
done
if grep -q libqt6 <<<"$(depends_of "$library")"; then fail "the library depends on Qt: $(depends_of "$library")"; fi
for deb in "${debs[@]}"; do
  package="$(dpkg-deb -f "$deb" Package)"
  if grep -qE "(^|, )$package( |,|$)" <<<"$(depends_of "$deb")"; then fail "$package depends on itself"; fi
done
dpkg-deb -I "$library" shlibs | grep -qx "libRFID_StandardProtocol 1 librfid-standardprotocol1 (>= $version)" ||
  fail "no shlibs entry for the library: $(dpkg-deb -I "$library" shlibs || true)"
dpkg-deb -I "$library" triggers | grep -qx 'activate-noawait ldconfig' || fail "the library has no ldconfig trigger"
for script in postinst postrm; do
  if dpkg-deb -I "$library" "$script" >/dev/null 2>&1; then fail "the library package has a $script"; fi
done

dpkg-deb -I "$gateway" conffiles | grep -qx /etc/korvan/gateway.toml || fail "gateway.toml is not a conffile"
grep -q adduser <<<"$(depends_of "$gateway")" || fail "korvan-gateway does not depend on adduser"
# The web console's HTTP library is linked, not loaded: dpkg-shlibdeps names its package.
grep -q libcpp-httplib <<<"$(depends_of "$gateway")" || fail "korvan-gateway does not depend on cpp-httplib's library"
dpkg-deb -I "$gateway" postinst | grep -q 'adduser --system.* korvan-gateway' || fail "no service user made"

lintian_output="$(lintian --tag-display-limit 0 "${debs[@]}" 2>&1 || true)"
echo "$lintian_output"
if grep -q '^E: ' <<<"$lintian_output"; then fail "lintian reports errors"; fi
for tag in $(sed -n 's/^W: [^:]*: \([^ ]*\).*/\1/p' <<<"$lintian_output" | sort -u); do
  grep -qF "\`$tag\`" "$readme" || fail "lintian warning $tag is not explained in $(basename "$readme")"
done

exit "$failed"
