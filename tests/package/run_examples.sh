#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the C example through pkg-config and runs it and the Python ctypes
# example against the virtual reader (tests/examples/check_examples.sh), all
# taken from the .deb files that scripts/package made in PACKAGE_DIR (the
# library, its development files and korvan, unpacked into a private
# directory, not installed).
#   run_examples.sh PACKAGE_DIR EXAMPLES_DIR TAGS_CSV
set -euo pipefail
package_dir="$1" examples="$2" tags="$3"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

root="$scratch/root"
for package in librfid-standardprotocol1 librfid-standardprotocol-dev korvan; do
  dpkg-deb -x "$(ls -1 "$package_dir/${package}"_*.deb | tail -n 1)" "$root"
done
pc_dir="$(dirname "$(find "$root" -name RFID_StandardProtocol.pc)")"
lib_dir="$(cd "$pc_dir/.." && pwd)"
cp -r "$examples" "$scratch/examples"
PKG_CONFIG_PATH="$pc_dir" make -s -C "$scratch/examples" reader_info

LD_LIBRARY_PATH="$lib_dir" bash "$(dirname "$0")/../examples/check_examples.sh" "$scratch/examples/reader_info" \
  "$examples/reader_info.py" "$root/usr/bin/korvan-reader-sim" "$tags"
