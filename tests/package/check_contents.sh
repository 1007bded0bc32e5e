#!/usr/bin/env bash
# The .deb that scripts/package built in BUILD_DIR: the files it installs, the
# library's SONAME, dependencies found from the linked libraries, and no
# lintian error (its warnings are printed; README.md says why each stays).
set -euo pipefail
build_dir="$1"
deb="$(ls -1 "$build_dir"/korvan_*.deb | tail -n 1)"
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

contents="$(dpkg-deb -c "$deb" | awk '{print $6}')"
multiarch_lib="$(grep -o '^\./usr/lib/[^/]*-linux-gnu[^/]*/' <<<"$contents" | head -n 1)"
for path in ./usr/bin/korvan ./usr/bin/korvan-cli ./usr/bin/korvan-reader-sim \
  "${multiarch_lib}libRFID_StandardProtocol.so.1.3.0" "${multiarch_lib}libRFID_StandardProtocol.so.1" \
  "${multiarch_lib}libRFID_StandardProtocol.so" "${multiarch_lib}pkgconfig/RFID_StandardProtocol.pc" \
  ./usr/include/RFID_StandardProtocol.h ./usr/share/applications/korvan.desktop \
  ./usr/share/icons/hicolor/64x64/apps/korvan.png ./usr/share/man/man1/korvan-cli.1.gz \
  ./usr/share/man/man1/korvan.1.gz ./usr/share/man/man1/korvan-reader-sim.1.gz \
  ./usr/share/doc/korvan/copyright ./usr/share/doc/korvan/changelog.gz; do
  grep -qxF "$path" <<<"$contents" || fail "missing $path"
done

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch"
soname="$(readelf -d "$scratch/${multiarch_lib}libRFID_StandardProtocol.so.1.3.0" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')"
[[ "$soname" == libRFID_StandardProtocol.so.1 ]] || fail "SONAME is '$soname'"
# The release build exports the header's functions and nothing of the C++ inside.
bash "$(dirname "$0")/../reader/exported_symbols.sh" "$scratch/${multiarch_lib}libRFID_StandardProtocol.so.1.3.0" \
  "$scratch/usr/include/RFID_StandardProtocol.h" || fail "the library exports other symbols than its header's functions"
if readelf -d "$scratch/usr/bin/korvan-cli" | grep -qE 'R(UN)?PATH'; then fail "korvan-cli carries a run path"; fi

depends="$(dpkg-deb -f "$deb" Depends)"
for dependency in libc6 libstdc++6 libqt6core6 libqt6widgets6 qt6-qpa-plugins; do
  grep -q "$dependency" <<<"$depends" || fail "Depends lacks $dependency: $depends"
done
if grep -q korvan <<<"$depends"; then fail "the package depends on itself: $depends"; fi
dpkg-deb -I "$deb" shlibs | grep -q '^libRFID_StandardProtocol 1 korvan' || fail "no shlibs entry for the library"

lintian_output="$(lintian --no-tag-display-limit "$deb" 2>&1 || true)"
echo "$lintian_output"
if grep -q '^E: ' <<<"$lintian_output"; then fail "lintian reports errors"; fi

exit "$failed"
