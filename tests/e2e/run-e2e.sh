#!/usr/bin/env bash
# Runs one end-to-end scenario against the built app, as a user would: the scenario starts its own
# Xvfb, window manager and JACK server (dummy driver, 48 kHz / 256) and stops each by process id.
# Usage: run-e2e.sh APP SCENARIO [ARTIFACT_DIR [e2e.py options...]]
# Screenshots and logs are kept in ARTIFACT_DIR (default: ./e2e-artifacts/SCENARIO).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
app="$1"
scenario="$2"
artifacts="${3:-$PWD/e2e-artifacts/$scenario}"
shift $(($# < 3 ? $# : 3))

rm -rf "$artifacts"
mkdir -p "$artifacts"
# Debian's python modules (jack, numpy, PIL) are only visible to the system interpreter. No bytecode
# caches in the source tree.
export PYTHONDONTWRITEBYTECODE=1
exec /usr/bin/python3 "$here/e2e.py" --app "$app" --scenario "$scenario" --artifacts "$artifacts" "$@"
