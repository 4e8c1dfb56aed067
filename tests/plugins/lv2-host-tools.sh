#!/usr/bin/env bash
# The LV2 bundle in Debian's lilv tools: lv2ls lists it and lv2info reads its description, with a stereo
# audio input and output, a label for every preset and the maker's web site and e-mail. (Debian's
# file-processing hosts, lv2file and lv2apply, do not offer the bounded-block-length feature that JUCE's
# LV2 wrapper requires, so they cannot instantiate it; audio runs through the LV2 build in the validator
# and in jalv, see tests/e2e.)
# Usage: lv2-host-tools.sh <bundle.lv2> <uri> <scratch dir>
set -euo pipefail
bundle=$1 uri=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
# Only the built bundle's folder, so that an installed copy cannot answer instead.
export LV2_PATH
LV2_PATH=$(cd "$(dirname "$bundle")" && pwd)

fail() { echo "FAIL: $*" >&2; exit 1; }

lv2ls | grep -qxF "$uri" || fail "lv2ls does not list $uri: $(lv2ls)"

lv2info "$uri" > "$work/info.txt" 2> "$work/info.err" || fail "lv2info cannot describe $uri: $(cat "$work/info.err")"
python3 - "$work/info.txt" "$work/info.err" "$uri" << 'PY' || fail "lv2info's description, kept in $work/info.txt"
import re, sys
from urllib.parse import urlsplit
text, errors, uri = open(sys.argv[1]).read(), open(sys.argv[2]).read(), sys.argv[3]
ports = re.split(r"\n\s*Port \d+:", text)[1:]
def count(kind):
    return sum(1 for p in ports if "lv2core#AudioPort" in p and f"lv2core#{kind}Port" in p)
assert count("Input") == 2 and count("Output") == 2, (count("Input"), count("Output"))

# Hosts list the presets by label: each needs one a person can read (a preset without any label is
# reported on stderr instead).
presets = re.search(r"^\tPresets: *\n((?:\t {9}.*\n)*)", text, re.M)
assert presets, "no presets listed"
labels = [line[10:] for line in presets.group(1).splitlines()]
assert labels and all(label.strip() for label in labels), f"preset labels {labels}"
assert "rdfs:label" not in errors, errors

# The maker's details as plug-in browsers show them: the web site is the URI's site and the e-mail an
# address there. Left unset, lilv resolves the empty references to the bundle's own file.
def field(name):
    found = re.search(rf"^\t{name}: *(\S.*)$", text, re.M)
    return found.group(1) if found else ""
site = urlsplit(uri)
assert field("Author Homepage") == f"{site.scheme}://{site.netloc}", field("Author Homepage")
assert re.fullmatch(rf"mailto:[\w.+-]+@{re.escape(site.netloc)}", field("Author Email")), field("Author Email")
PY

echo "lv2ls and lv2info find $uri with a stereo audio input and output, named presets and the maker's site and e-mail"
