#!/usr/bin/env bash
# The LV2 bundle in Debian's lilv tools: lv2ls lists it and lv2info reads its description, with a stereo
# audio input and output. (Debian's file-processing hosts, lv2file and lv2apply, do not offer the
# bounded-block-length feature that JUCE's LV2 wrapper requires, so they cannot instantiate it; audio
# runs through the LV2 build in the validator and in jalv, see tests/e2e.)
# Usage: lv2-host-tools.sh <bundle.lv2> <uri> <scratch dir>
set -euo pipefail
bundle=$1 uri=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
# Only the built bundle's folder, so that an installed copy cannot answer instead.
export LV2_PATH
LV2_PATH=$(cd "$(dirname "$bundle")" && pwd)

fail() { echo "FAIL: $*" >&2; exit 1; }

lv2ls | grep -qxF "$uri" || fail "lv2ls does not list $uri: $(lv2ls)"

lv2info "$uri" > "$work/info.txt" || fail "lv2info cannot describe $uri"
python3 - "$work/info.txt" << 'PY' || fail "lv2info ports: $(cat "$work/info.txt")"
import re, sys
text = open(sys.argv[1]).read()
ports = re.split(r"\n\s*Port \d+:", text)[1:]
def count(kind):
    return sum(1 for p in ports if "lv2core#AudioPort" in p and f"lv2core#{kind}Port" in p)
assert count("Input") == 2 and count("Output") == 2, (count("Input"), count("Output"))
PY

echo "lv2ls and lv2info find $uri with a stereo audio input and output"
