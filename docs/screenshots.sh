#!/usr/bin/env bash
# Draws the README's pictures of the seven pages into docs/screenshots/, from a fresh isolated
# installation in a temporary folder: a phone book of three entries, a small cache of a few sites,
# logging switched on and the development gateway running (so that Statistics has text to show).
# Nothing outside that folder and docs/screenshots/ is touched.
#
#   docs/screenshots.sh [BIN]     BIN: the folder of a built `norvo` (default build/release/bin)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=$(cd "${1:-$here/build/release/bin}" && pwd)
norvo() { "$bin/norvo" "$@"; }

try=$(mktemp -d)
cleanup() {
    norvo service stop >/dev/null 2>&1 || true
    rm -rf "$try"
}
trap cleanup EXIT
export NORVO_REGISTRY=$try/registry.db NORVO_CONTROL_PORT=$((39000 + RANDOM % 1000))
export NORVO_MARKER=NorvoScreenshots$$ NORVO_PHONEBOOK=$try/phonebook XDG_RUNTIME_DIR=$try
export NORVO_GATEWAY=$bin/Zelta.exe
unset DISPLAY WAYLAND_DISPLAY

# The first opening installs every page's defaults.
norvo control --screenshots "$try/first" >/dev/null 2>&1

printf 'My ISP\nOffice VPN\nBackup line\n' >"$NORVO_PHONEBOOK"
key='HKLM\Software\Norvo\Gateway\3.0'
norvo reg add "$key\\RAS" /v RASConnName /t REG_SZ /d 'Office VPN' /f >/dev/null
norvo reg add "$key\\RAS" /v RASActive /t REG_DWORD /d 1 /f >/dev/null
norvo reg add "$key\\Logs" /v Enable /t REG_DWORD /d 1 /f >/dev/null

# A few cached documents under the default cache folder beside the store, then its index.
root=$try/cache/
mkdir -p "$root"
for address in http://www.example.com/index.html http://www.example.com/images/logo.gif \
    http://news.example.org/today/headlines.html http://intranet.example.local:8080/wiki/Start \
    ftp://ftp.example.com/pub/tools/setup.zip http://weather.example.net/forecast.html; do
    read -r file _ < <(norvo cache file "$root" "$address")
    mkdir -p "$(dirname "$file")"
    case $address in
    *.gif) type=image/gif ;;
    *.zip) type=application/zip ;;
    *) type=text/html ;;
    esac
    printf '%s\r\nContent-Type: %s\r\nDate: Tue, 15 Dec 2026 09:30:00 GMT\r\nContent-Length: 4096\r\n\r\n' \
        "${address#*://}" "$type" >"$file"
done
norvo cache refresh "$root" >/dev/null

norvo service start >/dev/null
norvo control --screenshots "$here/docs/screenshots" 2>/dev/null
echo "docs/screenshots: the seven pages drawn"
