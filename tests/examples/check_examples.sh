#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs the C example program and the Python ctypes example against the virtual
# reader, over our own protocol and over LLRP: each opens the reader by its
# address, prints the firmware and one line per tag read (12 in TAGS_CSV) and
# closes it. Then both again once the reader is gone, for their failure message.
#   check_examples.sh C_PROGRAM PYTHON_SCRIPT SIM TAGS_CSV
# The library comes from the loader's path (LD_LIBRARY_PATH); an empty
# PYTHON_SCRIPT leaves the Python example out, and EXAMPLE_PYTHON_PRELOAD, when
# set, is preloaded into Python (the runtime that a sanitized library needs).
set -euo pipefail
program="$1" script="$2" sim="$3" tags="$4"
scratch="$(mktemp -d)"
sim_pid=""
trap '[[ -n "$sim_pid" ]] && kill "$sim_pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$scratch"' EXIT

python_example() {
  if [[ -n "${EXAMPLE_PYTHON_PRELOAD:-}" ]]; then
    # The examples end their connections themselves; the interpreter's own allocations are not theirs.
    LD_PRELOAD="$EXAMPLE_PYTHON_PRELOAD" ASAN_OPTIONS=detect_leaks=0 python3 "$script" "$@"
  else
    python3 "$script" "$@"
  fi
}

# The virtual reader on free loopback ports.
"$sim" --tcp 127.0.0.1:0 --llrp 127.0.0.1:0 --discovery-port 0 --tags "$tags" --repeat-chance 0 >"$scratch/sim.out" &
sim_pid=$!
for _ in $(seq 1 200); do
  grep -q '^ready' "$scratch/sim.out" && break
  sleep 0.05
done
tcp_port="$(sed -n 's/^listening tcp .*:\([0-9]*\)$/\1/p' "$scratch/sim.out")"
llrp_port="$(sed -n 's/^listening llrp .*:\([0-9]*\)$/\1/p' "$scratch/sim.out")"
[[ -n "$tcp_port" && -n "$llrp_port" ]] || { echo "FAIL: the virtual reader did not start" >&2; cat "$scratch/sim.out" >&2; exit 1; }

failed=0
check() { # name, output file
  local reads
  reads="$(grep -c '^[0-9A-F]\+ antenna [1-4] rssi -[0-9]* seen [1-9][0-9]*$' "$2" || true)"
  if grep -qx 'firmware 2.13' "$2" && [[ "$reads" == 12 ]]; then
    echo "$1: firmware and 12 reads"
  else
    echo "FAIL: $1 printed:" >&2
    cat "$2" >&2
    failed=1
  fi
}
for address in "korvan://127.0.0.1:$tcp_port" "llrp://127.0.0.1:$llrp_port"; do
  "$program" "$address" >"$scratch/c.out" || failed=1
  check "C example, $address" "$scratch/c.out"
  if [[ -n "$script" ]]; then
    python_example "$address" >"$scratch/python.out" || failed=1
    check "Python example, $address" "$scratch/python.out"
  fi
done

# With the reader gone, both name the failure through RFID_ResultText.
kill "$sim_pid"
wait "$sim_pid" 2>/dev/null || true
sim_pid=""
refused() { # name, standard error file
  if grep -qF 'open failed: nothing listens at this address and port (result -9)' "$2"; then
    echo "$1: names the failed open"
  else
    echo "FAIL: $1 printed on standard error:" >&2
    cat "$2" >&2
    failed=1
  fi
}
"$program" "korvan://127.0.0.1:$tcp_port" 2>"$scratch/c.err" && failed=1
refused "C example" "$scratch/c.err"
if [[ -n "$script" ]]; then
  python_example "korvan://127.0.0.1:$tcp_port" 2>"$scratch/python.err" && failed=1
  refused "Python example" "$scratch/python.err"
fi
exit "$failed"
