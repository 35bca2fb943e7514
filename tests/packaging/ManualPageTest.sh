#!/usr/bin/env bash
# ManualPageTest.sh SCDOC_SOURCE NORVO: renders the manual page and checks that every key path keeps
# its backslashes, then runs the EXAMPLES' WiseSetConfig recipe on a fresh store: it may change only
# the keywords it names.
set -euo pipefail
source=$1 norvo=$2

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

command -v scdoc >/dev/null || skip "scdoc is missing (apt-get install scdoc)"
work=$(mktemp -d "${TMPDIR:-/tmp}/norvo-manual-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

page=$(scdoc <"$source") || fail "scdoc cannot render $source"
# A backslash written once is an escape to scdoc and vanishes: HKLMSoftwareNorvoGateway3.0.
if joined=$(grep -E 'HKLMSoftware|HKEY_LOCAL_MACHINESoftware|SoftwareNorvo|NorvoGateway3|3\\&?\.0(Resources|Security|Cache|Logs|RAS|POP3|Statistics)' <<<"$page"); then
    fail "a key path lost its backslashes: $joined"
fi

# The EXAMPLES' indented blocks, one command a line ("++" ends a line of a block).
blocks=$(awk '/^# EXAMPLES/ { on = 1; next } /^# / { on = 0 } on' "$source")
recipe=$(awk 'BEGIN { RS = ""; FS = "\n" } /WiseSetConfig/ && /^\t/ {
    for (i = 1; i <= NF; i++) { line = $i; sub(/^\t/, "", line); sub(/\+\+$/, "", line); print line } }' <<<"$blocks")
[ -n "$recipe" ] || fail "the EXAMPLES run no WiseSetConfig"
setline=$(grep 'WiseSetConfig' <<<"$recipe")

# A fresh store with every page's defaults, as the sheet's first opening writes it.
mkdir -p "$work/bin" && ln -s "$norvo" "$work/bin/norvo"
export NORVO_REGISTRY=$work/registry.db HOME=$work XDG_CONFIG_HOME=$work/.config PATH=$work/bin:$PATH
export NORVO_CONTROL_PORT=1 NORVO_MARKER=NorvoManualTest.$$ NORVO_GATEWAY=/nonexistent
unset DISPLAY WAYLAND_DISPLAY
norvo control --screenshots "$work/pages" >/dev/null 2>"$work/control.err" ||
    { cat "$work/control.err" >&2; fail "norvo control could not make a fresh store"; }

norvo call WiseGetConfig >"$work/before"
(cd "$work" && bash -euo pipefail -c "$recipe") >/dev/null || fail "the recipe failed:"$'\n'"$recipe"
norvo call WiseGetConfig >"$work/after"

# Keywords the set command names after the block it handed back.
named=$(grep -oE '[A-Z0-9]+=' <<<"${setline#*\}\"}" | tr -d = | sort -u)
changed=$({ diff "$work/before" "$work/after" || true; } | sed -n 's/^> \([A-Z0-9]*\)=.*/\1/p' | sort -u)
[ -n "$changed" ] || fail "the recipe changed nothing"
for keyword in $changed; do
    grep -qx "$keyword" <<<"$named" ||
        fail "the recipe changed $keyword, which it does not name: $({ diff "$work/before" "$work/after" || true; } | tr '\n' ' ')"
done
# The address recipe adds its range to those stored and keeps the rest.
addresses=$(awk 'BEGIN { RS = ""; FS = "\n" } /WiseSetAddress/ && /^\t/ {
    for (i = 1; i <= NF; i++) { line = $i; sub(/^\t/, "", line); sub(/\+\+$/, "", line); print line } }' <<<"$blocks")
[ -n "$addresses" ] || fail "the EXAMPLES store no address range"
norvo call WiseSetAddress 'CONNECTIONS=10.0.0.20 to 10.0.0.30\r\n' SECURITY=A >/dev/null
(cd "$work" && bash -euo pipefail -c "$addresses") >/dev/null || fail "the address recipe failed:"$'\n'"$addresses"
stored=$(norvo call WiseGetAddress)
[ "$stored" = $'CONNECTIONS=10.0.0.20 to 10.0.0.30\\r\\n10.0.0.1 to 10.0.0.9\\r\\n\nSECURITY=A' ] ||
    fail "the address recipe left: $stored"
echo "manual page: key paths whole; the recipe changes only $(echo $changed); the address recipe adds its range"
