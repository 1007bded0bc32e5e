#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the C example through pkg-config and runs it and the Python ctypes
# example against the virtual reader, all taken from the .deb files that
# scripts/package made in PACKAGE_DIR (the library, its development files and
# korvan, unpacked into a private directory, not installed), then both again
# once the reader is gone, for their failure message.
#   run_examples.sh PACKAGE_DIR EXAMPLES_DIR TAGS_CSV
set -euo pipefail
package_dir="$1" examples="$2" tags="$3"
scratch="$(mktemp -d)"
sim_pid=""
trap '[[ -n "$sim_pid" ]] && kill "$sim_pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$scratch"' EXIT

root="$scratch/root"
for package in librfid-standardprotocol1 librfid-standardprotocol-dev korvan; do
  dpkg-deb -x "$(ls -1 "$package_dir/${package}"_*.deb | tail -n 1)" "$root"
done
pc_dir="$(dirname "$(find "$root" -name RFID_StandardProtocol.pc)")"
lib_dir="$(cd "$pc_dir/.." && pwd)"
cp -r "$examples" "$scratch/examples"
PKG_CONFIG_PATH="$pc_dir" make -s -C "$scratch/examples" reader_info

# The packaged virtual reader on a free loopback port.
LD_LIBRARY_PATH="$lib_dir" "$root/usr/bin/korvan-reader-sim" --tcp 127.0.0.1:0 --discovery-port 0 \
  --tags "$tags" --repeat-chance 0 >"$scratch/sim.out" &
sim_pid=$!
for _ in $(seq 1 200); do
  grep -q '^ready' "$scratch/sim.out" && break
  sleep 0.05
done
port="$(sed -n 's/^listening tcp .*:\([0-9]*\)$/\1/p' "$scratch/sim.out")"
[[ -n "$port" ]] || { echo "FAIL: the virtual reader did not start" >&2; exit 1; }

failed=0
check() { # name, output file
  local reads
  reads="$(grep -c ' antenna [1-4] rssi -[0-9]*$' "$2" || true)"
  if grep -qx 'firmware 2.13' "$2" && [[ "$reads" == 12 ]]; then
    echo "$1: firmware and 12 reads"
  else
    echo "FAIL: $1 printed:" >&2
    cat "$2" >&2
    failed=1
  fi
}
LD_LIBRARY_PATH="$lib_dir" "$scratch/examples/reader_info" 127.0.0.1 "$port" >"$scratch/c.out" || failed=1
check "C example" "$scratch/c.out"
LD_LIBRARY_PATH="$lib_dir" python3 "$examples/reader_info.py" 127.0.0.1 "$port" >"$scratch/python.out" || failed=1
check "Python example" "$scratch/python.out"

# With the reader gone, both name the failure through RFID_ResultText.
kill "$sim_pid"
wait "$sim_pid" 2>/dev/null || true
sim_pid=""
refused() { # name, standard error file
  if grep -qF 'connect failed: nothing listens at this address and port (result -9)' "$2"; then
    echo "$1: names the failed connect"
  else
    echo "FAIL: $1 printed on standard error:" >&2
    cat "$2" >&2
    failed=1
  fi
}
LD_LIBRARY_PATH="$lib_dir" "$scratch/examples/reader_info" 127.0.0.1 "$port" 2>"$scratch/c.err" && failed=1
refused "C example" "$scratch/c.err"
LD_LIBRARY_PATH="$lib_dir" python3 "$examples/reader_info.py" 127.0.0.1 "$port" 2>"$scratch/python.err" && failed=1
refused "Python example" "$scratch/python.err"
exit "$failed"
