#!/bin/sh
# The x86_64 Windows build of norvo.exe and NorvoHlp.dll, run under Wine.
#   wine.sh setup|cleanup|xsetup|xcleanup|cases|bytes|gateway|cache|text|tables|sheet
# Needs in the environment: WINDOWS_BIN (folder of norvo.exe), LINUX_BIN (folder of the Linux
# norvo), WORK (a scratch folder of this test), WINEPREFIX (the prefix, in the build tree), and for
# `tables` TABLES (the names of the test table programs built, blank-separated). `xsetup` starts
# an X server on a free display for the `sheet` case (its number in $WINEPREFIX/../xvfb.display);
# every other case runs without a display.
# Exit 77 (a skip) with the reason when Wine or the build is missing.
set -eu
mode=$1
skip() { echo "skipped: $*"; exit 77; }

# Debian's wine64 without its recommended packages has no `wine` command: its loader and server
# live in the Wine library folder.
wine=$(command -v wine64 2>/dev/null || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
server=$(command -v wineserver 2>/dev/null || true)
[ -n "$server" ] || server=/usr/lib/wine/wineserver
[ -x "$wine" ] && [ -x "$server" ] || skip "wine64 is not installed (Debian package wine64)"
[ -f "$WINDOWS_BIN/norvo.exe" ] && [ -f "$WINDOWS_BIN/NorvoHlp.dll" ] ||
    skip "norvo.exe was not built (is g++-mingw-w64-x86-64-posix installed?)"

# A locale whose ANSI code page is 1252, so that the terminal and the stored text agree.
locale=$(locale -a 2>/dev/null | grep -i -x -E 'en_US.utf-?8' | head -n 1 || true)
[ -n "$locale" ] || skip "the locale en_US.UTF-8 is missing (./dev generates it)"
export LC_ALL=$locale LANG=$locale WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
export WINESERVER=$server DISPLAY=
unset WAYLAND_DISPLAY || true

case $mode in
setup)
    mkdir -p "$WINEPREFIX"
    rm -f "$WINEPREFIX/.norvo-ready"
    # Output to /dev/null: a server or a Wine service that inherits the test's pipes keeps CTest
    # waiting for ever. The server stays for the cases (a minute after the last program ends, in
    # case the cleanup never runs); the cleanup ends it.
    log="$WINEPREFIX/../wineboot.log"
    "$server" -p60 >"$log" 2>&1 </dev/null || true
    "$wine" wineboot -i >>"$log" 2>&1 </dev/null || { echo "wineboot failed in $WINEPREFIX:"; cat "$log"; exit 1; }
    touch "$WINEPREFIX/.norvo-ready"
    echo "Wine prefix ready in $WINEPREFIX"
    exit 0
    ;;
cleanup)
    "$server" -k >/dev/null 2>&1 </dev/null || true
    exit 0
    ;;
xsetup)
    xfile="$WINEPREFIX/../xvfb.display"
    rm -f "$xfile" "$xfile.pid"
    command -v Xvfb >/dev/null || skip "Xvfb is not installed (Debian package xvfb)"
    mkdir -p "$(dirname "$xfile")"
    # A display nobody holds (its lock file and socket absent); Xvfb refuses a taken one anyway.
    for display in $(seq 70 99); do
        [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ] && continue
        Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$xfile.log" 2>&1 </dev/null &
        pid=$!
        tries=0
        while [ ! -e "/tmp/.X11-unix/X$display" ] && kill -0 $pid 2>/dev/null && [ $tries -lt 50 ]; do
            sleep 0.1
            tries=$((tries + 1))
        done
        if [ -e "/tmp/.X11-unix/X$display" ]; then
            echo "$pid" >"$xfile.pid"
            echo ":$display" >"$xfile"
            echo "X server on :$display"
            exit 0
        fi
        kill $pid 2>/dev/null || true
    done
    echo "no X server could be started: $(cat "$xfile.log")"
    exit 1
    ;;
xcleanup)
    xfile="$WINEPREFIX/../xvfb.display"
    [ -f "$xfile.pid" ] && kill "$(cat "$xfile.pid")" 2>/dev/null || true
    rm -f "$xfile" "$xfile.pid"
    exit 0
    ;;
esac

[ -f "$WINEPREFIX/.norvo-ready" ] || skip "the Wine prefix was not made (see the setup test)"
rm -rf "$WORK"
mkdir -p "$WORK"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# win ARGS...: norvo.exe under Wine; stdout in $WORK/out, stderr in $WORK/err (line ends as Linux's), status in $status.
win() {
    status=0
    "$wine" "$WINDOWS_BIN/norvo.exe" "$@" >"$WORK/out.raw" 2>"$WORK/err.raw" </dev/null || status=$?
    tr -d '\r' <"$WORK/out.raw" >"$WORK/out"
    tr -d '\r' <"$WORK/err.raw" >"$WORK/err"
}
# lin ARGS...: the Linux norvo on the store $WORK/linux.db, likewise.
lin() {
    status=0
    "$LINUX_BIN/norvo" --registry "$WORK/linux.db" "$@" >"$WORK/out" 2>"$WORK/err" </dev/null || status=$?
}
# expect_line FILE LINE: FILE holds the exact line.
expect_line() {
    grep -q -x -F -- "$2" "$WORK/$1" || fail "$case: expected the line '$2' in $1, got: $(tr '\n' '|' <"$WORK/$1")"
}

root='HKLM\Software\Norvo\Gateway\3.0'

# A REGEDIT4 file as one "[KEY]<TAB>VALUE LINE" a value, sorted, so that two trees compare value by
# value whatever order each registry lists its values in (the Windows registry sorts them by name).
values() {
    tr -d '\r' <"$1" | sed -e ':a' -e '/\\$/N; s/\\\n  //; ta' |
        awk '/^\[/ { key = $0; next } /^REGEDIT4$/ { next } NF { print key "\t" $0 }' | LC_ALL=C sort
}
# The keys the library writes below (it never creates one), made in one import.
tree_file() {
    {
        printf 'REGEDIT4\r\n\r\n[-HKEY_LOCAL_MACHINE\\Software\\Norvo]\r\n\r\n'
        for key in "" '\Resources' '\Resources\Security' '\Cache' '\RAS' '\POP3'; do
            printf '[HKEY_LOCAL_MACHINE\\Software\\Norvo\\Gateway\\3.0%s]\r\n\r\n' "$key"
        done
    } >"$WORK/tree.reg"
}
windows_path() {
    echo "Z:$1" | tr / '\\'
}
fresh_tree() {
    tree_file
    win reg import "$(windows_path "$WORK/tree.reg")"
    [ "$status" -eq 0 ] || fail "setup: reg import: $(cat "$WORK/err")"
}

case $mode in
cases)
    fresh_tree
    # Each case: a call and the lines it must print (KEYWORD=VALUE), then what a reading call shows.
    case="WiseSetConfig and WiseGetConfig"
    win call WiseSetConfig WEBPORT=8081 FTPPORT=2121 ENABLEDNS=B DAYSCACHED=9 SMTPHOST=mail.example.com
    [ "$status" -eq 0 ] || fail "$case: WiseSetConfig exit $status: $(cat "$WORK/err")"
    win call WiseGetConfig
    expect_line out 'WEBPORT=8081'
    expect_line out 'FTPPORT=2121'

    case="a non-ASCII value through the terminal"
    win reg add "$root" /v Contact /t REG_SZ /d 'Zoë Müller' /f
    win reg query "$root" /v Contact
    # Terminal text is UTF-8 on Windows too, whatever the ANSI code page.
    grep -q 'Zoë Müller' "$WORK/out" || fail "$case: $(cat "$WORK/out")"

    case="WiseAddAddress, WiseSetAddress, WiseGetAddress, WiseDeleteAddress"
    win call WiseAddAddress CONNECTIONS= FROMIP=10.0.0.1 TOIP=10.0.0.9
    connections=$(sed -n 's/^CONNECTIONS=//p' "$WORK/out")
    [ -n "$connections" ] || fail "$case: WiseAddAddress set no CONNECTIONS"
    win call WiseSetAddress "CONNECTIONS=$connections" SECURITY=A
    win call WiseGetAddress
    grep -q '^CONNECTIONS=.*10\.0\.0\.1' "$WORK/out" || fail "$case: stored range not listed: $(cat "$WORK/out")"
    line=$(printf '%s' "$connections" | sed 's/\\r\\n.*//')
    win call WiseDeleteAddress "CONNECTIONS=$connections" "CONNECTION=$line"
    grep -q '^CONNECTIONS=.*10\.0\.0\.1' "$WORK/out" && fail "$case: deleted range still listed: $(cat "$WORK/out")"

    case="WiseAddMapping, WiseSetMappings, WiseGetMappings"
    win call WiseAddMapping LOCALUSER=joe RPOP3USER=jo RPOP3PASS='p@ss' RPOP3HOST=pop.example.com RPOP3PORT=110 MAPPINGS=
    mappings=$(sed -n 's/^MAPPINGS=//p' "$WORK/out")
    [ -n "$mappings" ] || fail "$case: WiseAddMapping set no MAPPINGS"
    win call WiseSetMappings "MAPPINGS=$mappings"
    win call WiseGetMappings
    grep -q '^MAPPINGS=.*pop\.example\.com' "$WORK/out" || fail "$case: stored mapping not listed: $(cat "$WORK/out")"

    case="WiseAddLocalUser and WiseGetLocalUserList through the real netapi32.dll"
    win call WiseAddLocalUser LOCALUSER=ann LOCALUSERPASS=secret LOCALUSERLIST=
    [ "$status" -eq 0 ] || fail "$case: WiseAddLocalUser exit $status: $(cat "$WORK/err")"
    win call WiseGetLocalUserList
    [ "$status" -eq 0 ] || fail "$case: exit $status: $(cat "$WORK/err")"
    grep -q '^LOCALUSERLIST=.*ann' "$WORK/out" || fail "$case: the mail-only user is not listed: $(cat "$WORK/out")"

    case="WiseGetCPU"
    win call WiseGetCPU --param PROCESSOR
    expect_line out 'PROCESSOR=PENTIUM'

    case="RestartService with the service not installed"
    win call RestartService
    [ "$status" -eq 0 ] || fail "$case: exit $status"
    expect_line err 'Norvo Tamble: Could not stop the service'
    expect_line err 'Norvo Tamble: Could not start the service'

    case="_StopService@0 with the service not installed"
    win call '_StopService@0'
    expect_line err 'Norvo Tamble: Could not stop the service'

    case="service state through the service control manager"
    win service state
    expect_line out '3 undetermined'
    ;;
bytes)
    # One script on both platforms; the trees must hold the same values, byte for byte.
    script() {
        run=$1
        $run call WiseSetConfig WEBPORT=8081 FTPPORT=2121 ENABLEDNS=A DAYSCACHED=9 SMTPHOST=mail.example.com \
            OURRASCONN='Büro' RASUSER=joe RASPASS=secret RASTIMEOUT=5 CONECTION=B
        $run call WiseAddAddress CONNECTIONS= FROMIP=10.0.0.1 TOIP=10.0.0.9
        $run call WiseSetAddress "CONNECTIONS=$(sed -n 's/^CONNECTIONS=//p' "$WORK/out")" SECURITY=A
        $run call WiseAddMapping LOCALUSER=joe RPOP3USER=jo RPOP3PASS='p@ss' RPOP3HOST=pop.example.com RPOP3PORT=110 MAPPINGS=
        $run call WiseSetMappings "MAPPINGS=$(sed -n 's/^MAPPINGS=//p' "$WORK/out")"
        $run call WiseAddLocalUser LOCALUSER=ann LOCALUSERPASS=secret LOCALUSERLIST=
        $run reg add "$root" /v Contact /t REG_SZ /d 'Zoë Müller' /f
        $run reg add "$root" /v Flags /t REG_DWORD /d 0x10203 /f
        $run reg add "$root\\Cache" /v Blob /t REG_BINARY /d 00ff10e9 /f
    }
    case="the same stored bytes"
    fresh_tree
    script win
    win reg export 'HKLM\Software\Norvo' "$(windows_path "$WORK/windows.reg")"
    [ "$status" -eq 0 ] || fail "$case: norvo.exe reg export: $(cat "$WORK/err")"
    lin reg import "$WORK/tree.reg"
    script lin
    lin reg export 'HKLM\Software\Norvo' "$WORK/linux.reg"
    values "$WORK/windows.reg" >"$WORK/windows.txt"
    values "$WORK/linux.reg" >"$WORK/linux.txt"
    grep -q 'Contact' "$WORK/linux.txt" || fail "$case: the Linux export holds no values"
    diff -u "$WORK/linux.txt" "$WORK/windows.txt" || fail "$case: norvo.exe's export under Wine differs (- Linux, + Wine)"

    # The platform's own editor: it sees the tree in the 32-bit view, below Wow6432Node.
    case="the same stored bytes, read by regedit"
    "$wine" regedit /e "$(windows_path "$WORK/regedit.reg")" 'HKEY_LOCAL_MACHINE\Software\Wow6432Node\Norvo' \
        >/dev/null 2>&1 </dev/null || fail "$case: regedit /e failed"
    "$LINUX_BIN/norvo" --registry "$WORK/regedit.db" reg import "$WORK/regedit.reg" >/dev/null 2>"$WORK/err" ||
        fail "$case: regedit's file does not import: $(cat "$WORK/err")"
    "$LINUX_BIN/norvo" --registry "$WORK/regedit.db" reg export 'HKLM\Software\Wow6432Node\Norvo' "$WORK/regedit4.reg" ||
        fail "$case: export of regedit's tree failed"
    sed 's/^\[HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\/[HKEY_LOCAL_MACHINE\\Software\\/' "$WORK/regedit4.reg" \
        >"$WORK/regedit4-renamed.reg"
    values "$WORK/regedit4-renamed.reg" >"$WORK/regedit.txt"
    diff -u "$WORK/linux.txt" "$WORK/regedit.txt" || fail "$case: regedit's export differs (- Linux, + Wine)"
    ;;
gateway)
    case="gateway stat reaches the Linux development gateway"
    port=$(( 40000 + $$ % 20000 ))
    export NORVO_CONTROL_PORT=$port NORVO_MARKER="norvo-wine-test-$$"
    "$LINUX_BIN/Zelta.exe" service >"$WORK/gateway.log" 2>&1 </dev/null &
    gateway=$!
    trap 'kill $gateway 2>/dev/null || true' EXIT
    tries=0
    until "$LINUX_BIN/norvo" --registry "$WORK/linux.db" gateway stat >/dev/null 2>&1; do
        tries=$((tries + 1))
        [ $tries -lt 50 ] || { fail "$case: the development gateway did not answer"; break; }
        sleep 0.1
    done
    win gateway stat
    [ "$status" -eq 0 ] || fail "$case: exit $status: $(cat "$WORK/err")"
    [ -s "$WORK/out" ] || fail "$case: no reply printed"
    ;;
cache)
    # A small store in the layout the proxy keeps: host folders of hexadecimal names, documents
    # whose first line is their address (one with a Windows-1252 byte in it), and what a refresh
    # passes over: hidden names, a file in the root, a link in a host folder's place. (Wine 8
    # shows a link to a file as the file itself, so there is none here.)
    store="$WORK/store"
    mkdir -p "$store/1A2B3C4D" "$store/5E6F7081" "$store/.trash"
    printf 'www.example.com:80/\r\nContent-Type: text/html\r\n\r\n<p>' >"$store/1A2B3C4D/0000002F.TYR"
    printf 'www.example.com:80/caf\351.html\r\nContent-Length: 3\r\n' >"$store/1A2B3C4D/9A2AC3BA.TYR"
    printf 'ftp.example.com/pub/readme.txt\n' >"$store/5E6F7081/12345678.FTP"
    printf 'not a document\r\n' >"$store/5E6F7081/.hidden"
    printf 'not a document\r\n' >"$store/5E6F7081/!Note"
    printf 'not a document\r\n' >"$store/notes.txt"
    printf 'www.example.com:80/hidden\r\n' >"$store/.trash/00000001.TYR"
    ln -s 1A2B3C4D "$store/77777777"

    case="cache refresh writes the index the Linux refresh writes"
    lin cache refresh "$store/"
    [ "$status" -eq 0 ] || fail "$case: Linux refresh exit $status: $(cat "$WORK/err")"
    mv "$store/!Proxy.fat" "$WORK/linux.fat"
    win cache refresh "$(windows_path "$store/")"
    [ "$status" -eq 0 ] || fail "$case: norvo.exe refresh exit $status: $(cat "$WORK/err")"
    grep -q 'caf' "$WORK/linux.fat" || fail "$case: the Linux index lacks a document: $(cat "$WORK/linux.fat")"
    cmp "$WORK/linux.fat" "$store/!Proxy.fat" ||
        fail "$case: the indexes differ: Linux $(od -c "$WORK/linux.fat" | head -n 20) Wine $(od -c "$store/!Proxy.fat" | head -n 20)"

    case="cache list lists the index"
    lin cache list "$store/"
    cp "$WORK/out" "$WORK/linux.list"
    win cache list "$(windows_path "$store/")"
    [ "$status" -eq 0 ] || fail "$case: exit $status: $(cat "$WORK/err")"
    # Index text goes out as the bytes it is on both platforms (only controls are escaped).
    cp "$WORK/out" "$WORK/windows.list"
    LC_ALL=C grep -q "caf$(printf '\351')\.html" "$WORK/windows.list" ||
        fail "$case: the document is not listed: $(cat "$WORK/windows.list")"
    diff -u "$WORK/linux.list" "$WORK/windows.list" || fail "$case: the lists differ (- Linux, + Wine)"

    case="norvo.exe imports the system's own DLLs only"
    if command -v x86_64-w64-mingw32-objdump >/dev/null; then
        bad=$(x86_64-w64-mingw32-objdump -p "$WINDOWS_BIN/norvo.exe" | sed -n 's/^[[:space:]]*DLL Name: //p' |
            grep -v -i -x -E 'KERNEL32.dll|ADVAPI32.dll|USER32.dll|WS2_32.dll|msvcrt.dll' || true)
        [ -z "$bad" ] || fail "$case: it imports $bad"
    fi

    case="cache refresh of a missing folder"
    win cache refresh "$(windows_path "$WORK/none/")"
    [ "$status" -ne 0 ] || fail "$case: exit 0"
    ;;
text)
    # Text across the terminal, as on Linux: the wide command line in, UTF-8 out, the export's bytes
    # unchanged.
    fresh_tree
    key="$root\\Text"

    case="reg export to standard output writes the file as it is (CR LF, not CR CR LF)"
    win reg add "$key" /v A /d 'caf\x' /f
    win reg export "$key" "$(windows_path "$WORK/file.reg")"
    [ "$status" -eq 0 ] || fail "$case: export to a file: $(cat "$WORK/err")"
    win reg export "$key"
    [ "$status" -eq 0 ] || fail "$case: exit $status: $(cat "$WORK/err")"
    cmp -s "$WORK/out.raw" "$WORK/file.reg" ||
        fail "$case: standard output differs from the file: $(od -c "$WORK/out.raw" | head -n 5)"
    grep -q "$(printf '\r\r')" "$WORK/out.raw" && fail "$case: CR CR LF in $(od -c "$WORK/out.raw" | head -n 5)"
    lin reg import "$WORK/out.raw"
    [ "$status" -eq 0 ] || fail "$case: Linux cannot import it: $(cat "$WORK/err")"

    case="a character Windows-1252 cannot hold is refused as on Linux, nothing stored"
    win reg add "$key" /v Omega /d 'Ωmega' /f
    winStatus=$status
    cp "$WORK/err" "$WORK/win.err"
    lin reg add "$key" /v Omega /d 'Ωmega' /f
    [ "$winStatus" -eq 2 ] || fail "$case: exit $winStatus"
    diff -u "$WORK/err" "$WORK/win.err" || fail "$case: the message differs (- Linux, + Wine)"
    win reg query "$key" /v Omega
    [ "$status" -eq 1 ] || fail "$case: the value was stored: $(cat "$WORK/out")"

    case="stored Windows-1252 text goes in whole and is printed as Linux prints it"
    win reg add "$key" /v Text /d 'Zoë € Œ' /f
    [ "$status" -eq 0 ] || fail "$case: exit $status: $(cat "$WORK/err")"
    win reg export "$key"
    LC_ALL=C grep -q "\"Text\"=\"Zo$(printf '\353 \200 \214')\"" "$WORK/out" || fail "$case: stored $(od -c "$WORK/out")"
    win reg query "$key" /v Text
    cp "$WORK/out" "$WORK/win.out"
    lin reg add "$key" /v Text /d 'Zoë € Œ' /f
    lin reg query "$key" /v Text
    diff -u "$WORK/out" "$WORK/win.out" || fail "$case: the output differs (- Linux, + Wine)"

    case="a file named with a character outside the ANSI code page"
    win reg export "$key" "$(windows_path "$WORK/Ωmega.reg")"
    [ "$status" -eq 0 ] || fail "$case: export: $(cat "$WORK/err")"
    [ -f "$WORK/Ωmega.reg" ] || fail "$case: no file $WORK/Ωmega.reg: $(ls "$WORK")"
    win reg import "$(windows_path "$WORK/Ωmega.reg")"
    [ "$status" -eq 0 ] || fail "$case: import: $(cat "$WORK/err")"

    case="help offers what the Windows build carries"
    win --help
    for word in control ism check history --registry; do
        grep -q -e "$word" "$WORK/out" && fail "$case: norvo.exe --help offers $word: $(cat "$WORK/out")"
    done
    grep -q '^  norvo reg ' "$WORK/out" || fail "$case: no reg in $(cat "$WORK/out")"
    for command in reg call gateway; do
        win "$command" --help
        grep -q -e --registry "$WORK/out" && fail "$case: $command --help offers --registry"
    done
    win control --help
    [ "$status" -eq 1 ] || fail "$case: control --help exit $status"

    case="the Windows registry keeps no history"
    win history
    [ "$status" -eq 1 ] && grep -q "keeps no history" "$WORK/err" ||
        fail "$case: history exit $status: $(cat "$WORK/err")"
    ;;
tables)
    # The test tables both builds share, against the Windows registry backend; each program prints
    # its own summary and fails when a case fails.
    [ -n "${TABLES:-}" ] ||
        skip "no test tables were built: GoogleTest's sources are missing (/usr/src/googletest, libgtest-dev)"
    for table in $TABLES; do
        case="$table.exe"
        [ -f "$WINDOWS_BIN/$table.exe" ] || { fail "$case was not built"; continue; }
        status=0
        "$wine" "$WINDOWS_BIN/$table.exe" --gtest_color=no >"$WORK/$table.out" 2>&1 </dev/null || status=$?
        tr -d '\r' <"$WORK/$table.out"
        [ "$status" -eq 0 ] || fail "$case: exit $status"
    done
    ;;
sheet)
    # Wine's own Control Panel loads the applet and opens its sheet on the X server.
    [ -f "$WINEPREFIX/../xvfb.display" ] || skip "no X server (see the xsetup test; Debian package xvfb)"
    command -v xdotool >/dev/null || skip "xdotool is not installed (Debian package xdotool)"
    [ -f "$WINDOWS_BIN/Zelta.cpl" ] || skip "Zelta.cpl was not built"
    DISPLAY=$(cat "$WINEPREFIX/../xvfb.display")
    export DISPLAY
    # The shared server was started without a display: this case runs on one of its own, ended
    # before the next case (which starts another without one).
    "$server" -k >/dev/null 2>&1 </dev/null || true
    # However the case ends (a failed step, CTest's time limit), the Control Panel, the service a
    # first run registered and the server on this display go, so the next case starts clean.
    control=
    trap 'set +e
          [ -z "$control" ] || kill $control 2>/dev/null
          "$wine" sc delete "Norvo Gateway Server" >/dev/null 2>&1 </dev/null
          "$server" -k >/dev/null 2>&1 </dev/null' EXIT
    trap 'exit 1' INT TERM
    cp "$WINDOWS_BIN/Zelta.cpl" "$WINEPREFIX/drive_c/Zelta.cpl"
    title='Norvo Gateway Server Properties'
    # No tree left by the other cases, nor the service an earlier run registered: the sheet's
    # first run installs both.
    "$wine" sc delete "Norvo Gateway Server" >/dev/null 2>&1 </dev/null || true
    printf 'REGEDIT4\r\n\r\n[-HKEY_LOCAL_MACHINE\\Software\\Norvo]\r\n\r\n' >"$WORK/none.reg"
    win reg import "$(windows_path "$WORK/none.reg")"
    [ "$status" -eq 0 ] || fail "setup: reg import: $(cat "$WORK/err")"

    # open_sheet: runs the Control Panel on the applet until the sheet shows, pressing Enter on
    # each message box before it (counted in $boxes), then cancels the sheet with Escape and
    # waits for control.exe to end.
    open_sheet() {
        "$wine" control 'C:\Zelta.cpl' >"$WORK/control.log" 2>&1 </dev/null &
        control=$!
        window=
        boxes=0
        tries=0
        while [ -z "$window" ] && [ $tries -lt 60 ] && kill -0 $control 2>/dev/null; do
            sleep 0.5
            tries=$((tries + 1))
            window=$(xdotool search --name "^$title\$" 2>/dev/null | head -n 1 || true)
            box=$(xdotool search --name '^Norvo Gateway Server$' 2>/dev/null | head -n 1 || true)
            if [ -z "$window" ] && [ -n "$box" ]; then
                boxes=$((boxes + 1))
                xdotool windowfocus --sync "$box" >/dev/null 2>&1 || true
                xdotool key Return >/dev/null 2>&1 || true
                # One key a box: wait until it is gone, so that none reaches the sheet.
                gone=0
                while [ $gone -lt 20 ] && xdotool search --name '^Norvo Gateway Server$' 2>/dev/null | grep -q -x "$box"; do
                    sleep 0.25
                    gone=$((gone + 1))
                done
            fi
        done
        if [ -z "$window" ]; then
            shown=$(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr '\n' '|' || true)
            fail "$case: no window titled '$title' within 30 s; shown: $shown $(cat "$WORK/control.log")"
        else
            xdotool windowfocus --sync "$window" >/dev/null 2>&1 || true
            xdotool key Escape >/dev/null 2>&1 || true
        fi
        tries=0
        while kill -0 $control 2>/dev/null && [ $tries -lt 20 ]; do
            sleep 0.5
            tries=$((tries + 1))
        done
        if kill -0 $control 2>/dev/null; then
            [ -z "$window" ] || fail "$case: control.exe still runs 10 s after Escape cancelled the sheet"
            kill $control 2>/dev/null || true
        fi
        wait $control 2>/dev/null || true
    }

    # The first run loads before it installs, so the pages whose keys are missing say so (as on
    # Linux); the boxes are answered and the sheet follows.
    case="the first run: wine64 control C:\\Zelta.cpl opens the sheet"
    open_sheet
    echo "first run: $boxes message box(es) before the sheet"
    win reg query "$root"
    [ "$status" -eq 0 ] || fail "$case: the first run installed no configuration"

    case="an installed configuration: the sheet opens with no message before it"
    open_sheet
    [ "$boxes" -eq 0 ] || fail "$case: $boxes message box(es) before the sheet"
    # The keys reach the sheet through the X server's test extension, the focus given by xdotool.
    case="a refused number keeps the sheet open on its page, with the message"
    "$wine" control 'C:\Zelta.cpl' >"$WORK/control.log" 2>&1 </dev/null &
    control=$!
    window=
    tries=0
    while [ -z "$window" ] && [ $tries -lt 60 ] && kill -0 $control 2>/dev/null; do
        sleep 0.5
        tries=$((tries + 1))
        window=$(xdotool search --name "^$title\$" 2>/dev/null | head -n 1 || true)
    done
    if [ -n "$window" ]; then
        xdotool windowfocus --sync "$window" >/dev/null 2>&1 || true
        # The sheet opens with the focus on Start/Stop; one step back is the tab row (Wine's sheet
        # takes no Ctrl+Tab from the test extension). Web Cache is the sixth page, its days field
        # the third stop on it, whose text a Tab selects.
        xdotool key --delay 300 shift+Tab Right Right Right Right Right Tab Tab Tab >/dev/null 2>&1 || true
        xdotool type --delay 50 'ten' >/dev/null 2>&1 || true
        xdotool key --delay 300 alt+a >/dev/null 2>&1 || true
        box=
        tries=0
        while [ -z "$box" ] && [ $tries -lt 20 ]; do
            sleep 0.25
            tries=$((tries + 1))
            box=$(xdotool search --name '^Norvo Gateway Server$' 2>/dev/null | head -n 1 || true)
        done
        [ -n "$box" ] || fail "$case: no message box after Apply with 'ten' in the days field"
        if [ -n "$box" ]; then
            xdotool windowfocus --sync "$box" >/dev/null 2>&1 || true
            xdotool key Return >/dev/null 2>&1 || true
        fi
        sleep 1
        kill -0 $control 2>/dev/null || fail "$case: the sheet closed"
    else
        fail "$case: no sheet"
    fi
    kill $control 2>/dev/null || true
    wait $control 2>/dev/null || true

    # The other cases expect no service registered, and a server without a display: the trap.
    ;;
*)
    echo "unknown mode $mode"
    exit 2
    ;;
esac

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks of '$mode' hold"
