#!/usr/bin/env bash
# scripts/test asked for help says what it does and how to call it, and ends
# at once with status 0; an argument it does not know ends it with status 2
# and a line on standard error. Neither starts a build.
set -euo pipefail
script=$(cd "$(dirname "$0")/../.." && pwd)/scripts/test
fail() { echo "test_usage_test: $*" >&2; exit 1; }

for arg in --help -h; do
  out=$(timeout 20 "$script" "$arg" </dev/null 2>&1) || fail "scripts/test $arg ended with $?: $out"
  grep -qF "scripts/test [-h|--help]" <<<"$out" || fail "scripts/test $arg shows no usage: $out"
  grep -qF "four ways" <<<"$out" || fail "scripts/test $arg does not say what it does: $out"
done
status=0
err=$(timeout 20 "$script" --bogus </dev/null 2>&1 >/dev/null) || status=$?
[ "$status" -eq 2 ] || fail "scripts/test --bogus ended with $status, not 2"
grep -qF "'--bogus'" <<<"$err" || fail "scripts/test --bogus does not name the argument: $err"
