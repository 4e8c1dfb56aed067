#!/usr/bin/env bash
# Runs two builds of VantreelStateDump over the same sessions and saved states and compares the states
# they save, byte for byte. The old build's states of the fixed sessions are restored by both builds as
# well, beside the state fuzz target's corpus. Used to show that a change leaves the saved state exactly
# as it was.
# Usage: bench/state-identity.sh OLD_STATE_DUMP NEW_STATE_DUMP [WORK_DIR]
set -euo pipefail
old=$(realpath "$1")
new=$(realpath "$2")
work=${3:-$(mktemp -d)}
corpus=$(cd "$(dirname "$0")/../tests/fuzz/corpus/FuzzState" && pwd)

rm -rf "$work/seed" "$work/old" "$work/new"
"$old" "$work/seed" > /dev/null
"$old" "$work/old" "$corpus"/* "$work/seed"/*.state > /dev/null
"$new" "$work/new" "$corpus"/* "$work/seed"/*.state > /dev/null

states=$(find "$work/old" -type f | wc -l)
if diff -r -q "$work/old" "$work/new"; then
    echo "$states states compared, 0 differences"
else
    echo "$states states compared: the states above differ"
    exit 1
fi
