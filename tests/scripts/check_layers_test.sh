#!/usr/bin/env bash
# scripts/check-layers on a planted source tree: quiet and 0 on includes that
# go down a layer (or one way inside one, or to the C++ standard library),
# then one error line for each bad include and each loop, and only those,
# with status 1.
set -euo pipefail
checker=$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-layers
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
fail() { echo "check_layers_test: $*" >&2; exit 1; }

plant() {  # file, then its lines
  local file=$tree/$1
  shift
  mkdir -p "$(dirname "$file")"
  printf '%s\n' "$@" >>"$file"
}

# Every kind of include that is allowed.
plant platform/screen.hpp '#pragma once' '#include <string>'
plant platform/screen.cpp '#include "platform/screen.hpp"' '#include "screen.hpp"' '#include <sys/types.h>'
plant runtime/door.hpp '#pragma once' '#include "platform/screen.hpp"'
plant runtime/door.cpp '#include "runtime/door.hpp"' '#include "../platform/screen.hpp"'
plant app/session.hpp '#pragma once' '#include "runtime/door.hpp"'
plant app/session.cpp '#include "app/session.hpp"' '#  include <runtime/door.hpp>'
plant tests/unit/temp_dir.hpp '#pragma once'
plant tests/unit/session_test.cpp '#include "app/session.hpp"' '#include "platform/screen.hpp"' \
  '#include "temp_dir.hpp"'
plant bench/idle.cpp '#include "platform/screen.hpp"' '#include "app/session.hpp"'
plant platform/cell.hpp '#pragma once'
plant platform/cell.cpp '#include "platform/cell.hpp"' '#include <unistd.h>'
plant platform/glyph.hpp '#pragma once' '#include "cell.hpp"'
plant runtime/words.hpp '#pragma once' '#include <string_view>' '#include "runtime/door.hpp"'

out=$("$checker" "$tree" 2>&1) || fail "a clean tree failed: $out"
[ -z "$out" ] || fail "a clean tree printed: $out"

# Up a layer, past one, into the tests; quoted, angled, relative, spaced.
plant platform/screen.cpp '#include "runtime/door.hpp"' '#include <app/session.hpp>' '#include "./app/session.hpp"'
plant platform/screen.hpp '#include "../app/session.hpp"'
plant runtime/door.cpp '  #  include "app/session.hpp"' '#include "tests/unit/temp_dir.hpp"'
plant runtime/door.hpp '#include "./../app/session.hpp"'
plant app/session.cpp '#include "platform/screen.hpp"' '#include "bench/proc_cpu.hpp"'
plant app/extra/view.hpp '#include "../../platform/screen.hpp"'
# The operating system's headers above platform/; rooms around a loop.
plant runtime/door.cpp '#include <unistd.h>'
plant app/session.cpp '#include <cstdio>'
plant platform/cell.cpp '#include "platform/glyph.hpp"'
plant runtime/door.hpp '#include "runtime/words.hpp"'

expected='app/extra/view.hpp:1: error: app/ may include only app/ and runtime/ headers, not platform/screen.hpp
app/session.cpp:3: error: app/ may include only app/ and runtime/ headers, not platform/screen.hpp
app/session.cpp:4: error: app/ may include only app/ and runtime/ headers, not bench/proc_cpu.hpp
app/session.cpp:5: error: only platform/ may include system headers, not <cstdio>
error: these include each other around a loop: platform/cell platform/glyph
error: these include each other around a loop: runtime/door runtime/words
platform/screen.cpp:4: error: platform/ may include only platform/ headers, not runtime/door.hpp
platform/screen.cpp:5: error: platform/ may include only platform/ headers, not app/session.hpp
platform/screen.cpp:6: error: platform/ may include only platform/ headers, not app/session.hpp
platform/screen.hpp:3: error: platform/ may include only platform/ headers, not app/session.hpp
runtime/door.cpp:3: error: runtime/ may include only runtime/ and platform/ headers, not app/session.hpp
runtime/door.cpp:4: error: runtime/ may include only runtime/ and platform/ headers, not tests/unit/temp_dir.hpp
runtime/door.cpp:5: error: only platform/ may include system headers, not <unistd.h>
runtime/door.hpp:3: error: runtime/ may include only runtime/ and platform/ headers, not app/session.hpp'
status=0
out=$("$checker" "$tree" 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "the planted tree ended with status $status, not 1"
[ "$(sort <<<"$out")" = "$expected" ] || fail "the planted tree gave"$'\n'"$out"$'\n'"not"$'\n'"$expected"
echo "check_layers_test: passed"
