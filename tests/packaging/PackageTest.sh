#!/usr/bin/env bash
# PackageTest.sh BUILD_DIR CPACK MANUAL_PAGE(ON|OFF): packages BUILD_DIR into a temporary folder,
# checks the package's file list, unpacks it with dpkg-deb -x and runs the unpacked `norvo`, which
# must find its libraries in the unpacked private folder and nothing of the build tree.
set -euo pipefail
build=$1 cpack=$2 manual=${3:-OFF}

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

command -v dpkg-deb >/dev/null || skip "dpkg-deb is missing (Debian's dpkg)"
[ -x "$cpack" ] || skip "cpack is missing ($cpack)"
[ "$manual" = ON ] || skip "scdoc is missing, so the manual page is not built (apt-get install scdoc)"

work=$(mktemp -d "${TMPDIR:-/tmp}/norvo-package-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

if ! "$cpack" --config "$build/CPackConfig.cmake" -B "$work/out" -D CPACK_DEBIAN_PACKAGE_SHLIBDEPS=OFF \
    -D CPACK_STRIP_FILES=OFF -D CPACK_DEBIAN_COMPRESSION_TYPE=none >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    fail "cpack could not build the package"
fi
debs=("$work"/out/norvo_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single norvo_*.deb: ${debs[*]}"
deb=${debs[0]}

# --- The file list: exactly these files (modes and owner included), nothing else.
expected=(
    "-rwxr-xr-x root/root /usr/bin/norvo"
    "-rw-r--r-- root/root /usr/lib/norvo/libNorvoHlp.so"
    "-rw-r--r-- root/root /usr/lib/norvo/libZelta.so"
    "-rw-r--r-- root/root /usr/lib/norvo/libnetapi32.so"
    "-rw-r--r-- root/root /usr/lib/norvo/librasapi32.so"
    "-rw-r--r-- root/root /usr/share/applications/norvo-properties.desktop"
    "-rw-r--r-- root/root /usr/share/bash-completion/completions/norvo"
    "-rw-r--r-- root/root /usr/share/doc/norvo/changelog.gz"
    "-rw-r--r-- root/root /usr/share/doc/norvo/copyright"
    "-rw-r--r-- root/root /usr/share/man/man1/norvo.1.gz"
)
for size in 16 22 24 32 48 64 128 256; do
    expected+=("-rw-r--r-- root/root /usr/share/icons/hicolor/${size}x${size}/apps/norvo.png")
done
actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $1, $2, $6 }' | LC_ALL=C sort)
if ! diff -u <(printf '%s\n' "${expected[@]}" | LC_ALL=C sort) <(printf '%s\n' "$actual") >"$work/list.diff"; then
    cat "$work/list.diff" >&2
    fail "the package's files differ from the list (- wanted, + found)"
fi
dpkg-deb -c "$deb" | awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" { bad = 1; print } END { exit bad }' >&2 ||
    fail "a folder of the package is not rwxr-xr-x"
[ "$(dpkg-deb -f "$deb" Package)" = norvo ] || fail "the package is not called norvo"

# --- The unpacked copy runs on its own.
root=$work/root
dpkg-deb -x "$deb" "$root"
norvo=$root/usr/bin/norvo
if command -v readelf >/dev/null; then
    for elf in "$norvo" "$root"/usr/lib/norvo/*.so; do
        if readelf -d "$elf" | grep -E '\((RPATH|RUNPATH)\)' | grep -qF "$build"; then
            fail "$(basename "$elf") has a run path into the build tree"
        fi
    done
fi

# A store, home and temporary folder of its own; no display, so `control` draws into files.
mkdir -p "$work/home"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config NORVO_REGISTRY=$work/home/registry.db TMPDIR=$work
export NORVO_CONTROL_PORT=1 NORVO_MARKER=NorvoPackageTest.$$ NORVO_GATEWAY=/nonexistent
unset DISPLAY WAYLAND_DISPLAY NORVO_PHONEBOOK NORVO_DIAL
cd "$work/home"

version=$("$norvo" --version) || fail "norvo --version failed"
[ "$version" = "norvo $(dpkg-deb -f "$deb" Version)" ] ||
    fail "norvo --version says '$version', the package is $(dpkg-deb -f "$deb" Version)"

commands=$("$norvo" --help | awk '$1 == "norvo" { print $2 }' | sort -u)
[ -n "$commands" ] || fail "norvo --help lists no commands"
for command in $commands; do
    out=$("$norvo" "$command" --help) || fail "norvo $command --help exited $?"
    [[ $out == "usage: norvo "* ]] || fail "norvo $command --help prints no usage"
done

# Reading never makes a store; the first opening of the sheet does, with the defaults.
if "$norvo" call WiseGetConfig >/dev/null 2>"$work/call.err" || [ -e "$NORVO_REGISTRY" ]; then
    fail "norvo call WiseGetConfig on a missing store did not fail, or made the store"
fi
"$norvo" control --screenshots "$work/pages" 2>"$work/control.err" ||
    { cat "$work/control.err" >&2; fail "norvo control --screenshots failed"; }
[ -s "$work/pages/1-general.png" ] || fail "norvo control drew no General page"

out=$("$norvo" call WiseGetConfig 2>"$work/call.err") || { cat "$work/call.err" >&2; fail "norvo call WiseGetConfig failed"; }
grep -qx 'ENABLECACHE=[AB]' <<<"$out" || fail "norvo call WiseGetConfig printed no settings: $out"

# Through a link in another folder (as with alternatives), the libraries are still found.
mkdir -p "$work/links" && ln -s "$norvo" "$work/links/norvo"
"$work/links/norvo" call WiseGetConfig >/dev/null 2>"$work/link.err" ||
    { cat "$work/link.err" >&2; fail "norvo run through a symbolic link cannot load its library"; }

# --- What the desktop, man and bash find.
desktop=$root/usr/share/applications/norvo-properties.desktop
grep -qx 'Name=Norvo Gateway Server Properties' "$desktop" || fail "the menu entry has another name"
grep -qx 'Exec=norvo control' "$desktop" || fail "the menu entry does not run norvo control"
grep -qx 'Categories=Settings;' "$desktop" || fail "the menu entry is not in the Settings category"
grep -qx 'Icon=norvo' "$desktop" || fail "the menu entry does not show the installed icon"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate refuses the menu entry"
fi

page=$(gzip -dc "$root/usr/share/man/man1/norvo.1.gz")
grep -q '^\.TH "norvo" "1"' <<<"$page" || fail "the manual page has no .TH norvo 1 header"
for command in $commands; do
    grep -qE "^\\\\fB$command( |\\\\fR)" <<<"$page" || fail "the manual page does not describe norvo $command"
done

completion=$root/usr/share/bash-completion/completions/norvo
bash -n "$completion" || fail "the bash completion does not parse"
exports=$("$norvo" call --help | awk '/^exports:/ { on = 1; next } on && /^  [A-Za-z_]/ { print $1 } /^$/ { on = 0 }')
[ -n "$exports" ] || fail "norvo call --help lists no exports"
for word in $commands $exports; do
    grep -qF -- "$word" "$completion" || fail "the bash completion does not offer '$word'"
done
if [ -r /usr/share/bash-completion/bash_completion ]; then
    offered=$(bash -c 'source /usr/share/bash-completion/bash_completion; source "$1"
        COMP_WORDS=(norvo servi); COMP_CWORD=1; COMP_LINE="norvo servi"; COMP_POINT=11
        _norvo norvo servi norvo; echo "${COMPREPLY[*]}"' _ "$completion") || offered=
    [ "$offered" = service ] || fail "completing 'norvo servi' offers '$offered', not 'service'"
fi

echo "package $(basename "$deb"): ${#expected[@]} files as listed; the unpacked norvo runs"
