#!/usr/bin/env bash
# A demo pane starts its node's door again after each session, by itself
# after the pause or at once on Enter, until Q closes it (status 0); the end
# of its input closes it too instead of starting doors without a terminal.
set -euo pipefail
node_script=$(cd "$(dirname "$0")/../.." && pwd)/scripts/demo-node
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "demo_node_test: $*" >&2; exit 1; }

# A door that notes its start and its arguments, then ends at once.
door=$work/door
printf '#!/bin/sh\necho "$*" >>"%s/runs"\n' "$work" >"$door"
chmod +x "$door"
runs() { [ -f "$work/runs" ] && wc -l <"$work/runs" || echo 0; }

# keys to type (after a wait), then the runs wanted at the end
while read -r delay keys wanted; do
  rm -f "$work/runs"
  status=0
  { sleep "$delay"; printf "$keys"; sleep 1; } |
    GABBLERY_DEMO_PAUSE=0.3 timeout 10 "$node_script" 2 "$door" --drop /x door.cfg >"$work/out" || status=$?
  [ "$status" -eq 0 ] || fail "keys '$keys' after $delay s: ended with $status"
  n=$(runs)
  ((n >= wanted)) || fail "keys '$keys' after $delay s: the door ran $n times, not $wanted or more"
  grep -qF "Node 2's session has ended" "$work/out" || fail "no word that node 2's session ended"
  [ "$(head -1 "$work/runs")" = "--drop /x door.cfg" ] || fail "the door got '$(head -1 "$work/runs")'"
done <<'CASES'
1.2 q 3
1.2 Q 3
0.1 \r\r\rq 4
CASES

# No more input: the pane closes after the pause instead of looping.
status=0
GABBLERY_DEMO_PAUSE=0.2 timeout 5 "$node_script" 1 "$door" </dev/null >/dev/null || status=$?
[ "$status" -eq 0 ] || fail "without input it ended with $status"
