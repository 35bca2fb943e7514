#!/bin/sh
# Static checks of the i686 NorvoHlp.dll and Zelta.cpl, which this machine cannot run.
#   i686_checks.sh [zelta_]exports|[zelta_]decorations|[zelta_]imports|layout WINDOWS_BUILD_DIR EXPORT_DIR SOURCE_DIR
# (EXPORT_DIR holds NorvoHlp's lists; Zelta's are generated in the Windows tree itself.)
# Exit 77 (a skip) with the reason when a tool or the build is missing.
set -eu
check=$1 build=$2 exports=$3 source=$4
prefix=i686-w64-mingw32
library=NorvoHlp dll=$build/bin/NorvoHlp.dll entry=access/Exports.cpp
# The system DLLs each may import: the C++ runtime and the thread library are linked in.
system='KERNEL32.dll|ADVAPI32.dll|USER32.dll|WS2_32.dll|msvcrt.dll'
case $check in
zelta_*)
    check=${check#zelta_}
    library=Zelta dll=$build/bin/Zelta.cpl entry=admin/win/WinAppletEntry.cpp exports=$build/admin/win/exports
    system="$system|GDI32.dll|COMCTL32.dll|COMDLG32.dll|SHELL32.dll|OLE32.dll"
    ;;
esac
skip() { echo "skipped: $*"; exit 77; }
command -v $prefix-objdump >/dev/null || skip "$prefix-objdump is missing (Debian package binutils-mingw-w64-i686)"
[ -f "$dll" ] || skip "$dll was not built (is g++-mingw-w64-i686-posix installed?)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

case $check in
exports)
    # The export table holds exactly the documented names, nothing more and nothing less.
    $prefix-objdump -p "$dll" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
        sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | LC_ALL=C sort >"$work/actual"
    LC_ALL=C sort "$exports/$library-exports.txt" >"$work/expected"
    if ! diff -u "$work/expected" "$work/actual"; then
        echo "the export table of $dll differs from the documented list (- documented, + exported)"
        exit 1
    fi
    echo "export table: $(wc -l <"$work/actual") documented names, nothing else"
    ;;
decorations)
    # Each export is a standard-call function whose object symbol carries _Name@N, N its argument bytes.
    object=$(find "$build/$(dirname $entry)" -name "$(basename $entry).obj" | head -n 1)
    [ -n "$object" ] || { echo "no object file of $entry under $build"; exit 1; }
    $prefix-nm --defined-only "$object" | awk '$2 == "T" { print $3 }' | LC_ALL=C sort >"$work/symbols"
    LC_ALL=C sort "$exports/$library-stdcall.txt" >"$work/expected"
    missing=$(LC_ALL=C comm -23 "$work/expected" "$work/symbols")
    if [ -n "$missing" ]; then
        echo "standard-call symbols missing from $object:"
        echo "$missing"
        exit 1
    fi
    echo "decorated symbols: $(wc -l <"$work/expected") found"
    ;;
imports)
    # Only the system's own DLLs.
    $prefix-objdump -p "$dll" | sed -n 's/^[[:space:]]*DLL Name: //p' | LC_ALL=C sort -u >"$work/imports"
    bad=$(grep -v -i -x -E "$system" "$work/imports" || true)
    if [ -n "$bad" ]; then
        echo "$dll imports DLLs that are not the system's own:"
        echo "$bad"
        exit 1
    fi
    echo "imports: $(tr '\n' ' ' <"$work/imports")"
    ;;
layout)
    # The variable block as the 32-bit script host lays it out, checked by the i686 compiler itself.
    command -v $prefix-g++-posix >/dev/null || skip "$prefix-g++-posix is missing"
    $prefix-g++-posix -std=c++20 -Wall -Wextra -Werror -fsyntax-only -I"$source" \
        "$source/tests/access/Block32Layout.cpp"
    echo "32-bit variable block layout holds in the i686 Windows compile"
    ;;
*)
    echo "unknown check $check"
    exit 2
    ;;
esac
