#!/bin/sh
# Runs a Node test script of this folder; without Node or llrpjs the test is
# skipped (exit 77) with the reason.
script="$1"
shift
if ! command -v node >/dev/null 2>&1; then
  echo "skipped: node is not on the PATH"
  exit 77
fi
if ! (cd "$(dirname "$script")" && node -e 'require.resolve("llrpjs")' >/dev/null 2>&1); then
  echo "skipped: llrpjs is not installed (run npm ci at the top of the repository)"
  exit 77
fi
exec node "$script" "$@"
