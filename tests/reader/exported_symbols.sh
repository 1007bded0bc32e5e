#!/usr/bin/env bash
# The reader library exports exactly the C functions its header declares: no
# C++ (mangled) symbol, nothing the header does not declare, and every
# function it does declare.
#   exported_symbols.sh LIBRARY HEADER
set -euo pipefail
library="$1" header="$2"
exported="$(nm -D --defined-only "$library" | awk '{print $NF}' | sort -u)"
declared="$(grep -v '^#' "$header" | grep -o 'RFID_API [^(]*(' | sed 's/($//; s/.*[ *]//' | sort -u)"
failed=0
report() { # title, names
  [[ -z "$2" ]] && return
  echo "FAIL: $1:" >&2
  sed 's/^/  /' <<<"$2" >&2
  failed=1
}
report "C++ symbols exported" "$(grep '^_Z' <<<"$exported" || true)"
report "exported but not declared in $(basename "$header")" "$(comm -23 <(echo "$exported") <(echo "$declared"))"
report "declared but not exported" "$(comm -13 <(echo "$exported") <(echo "$declared"))"
[[ "$failed" == 0 ]] && echo "$(wc -l <<<"$declared") functions exported, all declared in $(basename "$header"), no C++ symbol"
exit "$failed"
