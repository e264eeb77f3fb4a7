#!/bin/bash
# The browser built for Windows, run under Wine over a manual tree reached
# through a drive letter (Wine maps the root as Z:), with a configuration
# that names cmd.exe's own commands and small .cmd stand-ins for the
# formatter, the pager and grep (no Windows formatter exists).
#
#   tests/windows/browser_under_wine.sh WINDOWS_TOVIK
#
# Exit status: 0 passed, 1 failed, 77 skipped (no Wine).
set -u
win=$1
command -v wine >/dev/null 2>&1 || { echo "browser under Wine: SKIPPED: no wine"; exit 77; }
[ -f "$win" ] || { echo "browser under Wine: no Windows build at $win" >&2; exit 1; }
win=$(cd "$(dirname "$win")" && pwd)/$(basename "$win")

export WINEDEBUG=-all LC_ALL= LANG=C.UTF-8
tmp=$(mktemp -d "${TMPDIR:-/tmp}/wine-tovik.XXXXXX")
export WINEPREFIX=${WINEPREFIX:-$tmp/prefix}
trap 'wineserver -k >/dev/null 2>&1; rm -rf "$tmp"' EXIT
wine cmd /c exit >/dev/null 2>&1
wineserver -p >/dev/null 2>&1

# The tree: the same page in two manual directories, a page of its own in
# the second, and a page whose name cmd.exe cannot be handed ("%").
t=$tmp/tree Z=Z:$tmp/tree
mkdir -p "$t/a/man1" "$t/a/cat1" "$t/b/man1" "$t/etc" "$t/bin"
printf '.TH GREET 1\n.SH NAME\ngreet \\- say hello\n.SH DESCRIPTION\ngreet greets.\n' >"$t/a/man1/greet.1"
cp "$t/a/man1/greet.1" "$t/b/man1/greet.1"
printf '.TH OTHER 1\nother greet\n' >"$t/b/man1/other.1"
cp "$t/a/man1/greet.1" "$t/a/man1/p%PATH%.1"
printf '.TH AMP 1\ngreet from a&b (^x) <y>\n' >"$t/a/man1/a&b c.1"
# A page compressed with gzip, and one whose decompression command is the
# configuration's own (cmd.exe's type).
mkdir -p "$t/c/man1"
printf '.TH ZIPPED 1\na zipped word\n' | gzip >"$t/c/man1/zipped.1.gz"
printf '.TH SQ 1\na b\n' >"$t/b/man1/sq.1.sq"
# The stand-ins: a formatter and a pager that pass on the lines with
# "greet" (Wine's find); formatters that fail with 3 and with 256, and one
# that writes nothing; and grep -q by find.
printf '@find "greet"\r\n' >"$t/bin/nroff.cmd"
printf '@find "greet"\r\n' >"$t/bin/pager.cmd"
printf '@exit /b 3\r\n' >"$t/bin/fails.cmd"
printf '@exit /b 0\r\n' >"$t/bin/silent.cmd"
printf '@exit /b 256\r\n' >"$t/bin/fails256.cmd"
# A compressor that keeps the lines with "hello" and leaves a mark that it ran.
printf '@echo ran> %s\\ran\r\n@find "hello"\r\n' "Z:${t//\//\\}" >"$t/bin/squeeze.cmd"
printf '@find %%3 %%4 >nul\r\n' >"$t/bin/grep.cmd"
conf() {  # NROFF stand-in, [COMPRESS setting]
    printf 'CAT type\nPAGER %s/bin/pager.cmd\nNROFF %s/bin/%s\nTBL\nCOMPRESS %s\nCOMPRESS_EXT %s\n' \
        "$Z" "$Z" "$1" "${2:+$Z/bin/$2}" "${2:+.sq}" >"$t/etc/man.conf"
}
conf nroff.cmd
export MAN_CONF=$Z/etc/man.conf WINEPATH="Z:${t//\//\\}\\bin"
unset MANPATH

passed=0 failed=0
check() {  # what, expected, actual
    if [ "$2" == "$3" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        printf 'FAILED: %s\n--- expected\n%s\n--- got\n%s\n' "$1" "$2" "$3"
    fi
}
tovik() { wine "$win" "$@" 2>&1 </dev/null | tr -d '\r'; }

# The manual path from -M and from MANPATH: ";" between directories, each
# with its drive letter.
check "-M with ; and drive letters" "$Z/a;$Z/b" "$(tovik -M "$Z/a;$Z/b" -w)"
check "MANPATH with ; and drive letters" "$Z/b;$Z/a" "$(MANPATH="$Z/b;$Z/a" tovik -w)"
check "-w finds the first" "$Z/b/man1/greet.1" "$(MANPATH="$Z/b;$Z/a" tovik -w greet)"
check "-W" "$Z/a/man1/greet.1" "$(tovik -M "$Z/a;$Z/b" -W greet)"
check "-a -w" "$Z/a/man1/greet.1
$Z/b/man1/greet.1" "$(tovik -M "$Z/a;$Z/b" -a -w greet)"

# The cat page: its name and the command line that writes it, as cmd.exe
# reads it, names with "/" in double quotes (-d shows it, runs nothing and
# writes nothing).
shown=$(tovik -M "$Z/a" -d -F greet | tail -n 2 | head -n 1)
check "-d shows the formatting command line" \
    "  type \"$Z/a/man1/greet.1\" | $Z/bin/nroff.cmd  > \"$Z/a/cat1/greet.1\"" "$shown"
check "-d writes no cat page" "" "$(ls -A "$t/a/cat1")"
# Written for real: the stand-in's text, through the browser's pipes, and
# no temporary file left beside it.
tovik -M "$Z/a" -F greet >/dev/null
check "the cat page holds the formatted text" "greet \\- say hello
greet greets." "$(tr -d '\r' <"$t/a/cat1/greet.1" 2>&1)"
check "nothing else in the cat directory" "greet.1" "$(ls -A "$t/a/cat1")"
# At a terminal (a pseudo-terminal that Wine makes its console) the current
# cat page is used: -w and -W show it with its source. Wine draws the
# console with escape sequences, which are dropped with the blanks.
at_terminal() {
    if command -v script >/dev/null 2>&1; then
        timeout 60 script -qec "stty cols 80 rows 24; wine '$win' $*" /dev/null </dev/null | sed 's/\x1b\[[0-9?;]*[A-Za-z]//g' | tr -d '\r '
    fi
}
# The console is 80 columns wide, as cat pages are only used at that width;
# the tree is reached through a drive of its own, T:, so that the line fits.
ln -s "$t" "$WINEPREFIX/dosdevices/t:"
if command -v script >/dev/null 2>&1; then
    check "-w on a current cat page" "T:/a/cat1/greet.1(<--T:/a/man1/greet.1)" "$(at_terminal -M T:/a -w greet)"
    check "-W on a current cat page" "T:/a/cat1/greet.1
T:/a/man1/greet.1" "$(at_terminal -M T:/a -W greet)"
    # Ctrl+C at the console while the pager waits for a line from it ends
    # the browser with status 1 and no message: the pager goes no further
    # and the next name is not shown.
    printf '@echo waiting> T:\\waiting\r\n@set /p x=<con\r\n@echo after\r\n' >"$t/bin/wait.cmd"
    sed "s|^PAGER .*|PAGER T:/bin/wait.cmd|" "$t/etc/man.conf" >"$t/etc/wait.conf"
    # The terminal's Ctrl+C reaches the shell that script(1) starts as well
    # (dash, taken when SHELL is not set, dies of it before it can write
    # the status), so that shell catches it; Wine does not inherit the
    # handler. A browser that does not handle the interrupt never ends with
    # 1; up to three tries are taken for a machine so loaded that Wine
    # starts the pager late.
    interrupted() {
        rm -f "$t/waiting" "$t/status"
        out=$( (for _ in $(seq 300); do [ -f "$t/waiting" ] && break; sleep 0.2; done
                sleep 1; printf '\003'
                for _ in $(seq 300); do [ -f "$t/status" ] && break; sleep 0.2; done) |
            timeout 90 script -qec "trap : INT; stty cols 80 rows 24; wine '$win' -C T:/etc/wait.conf -M 'T:/a;T:/b' greet other; echo status=\$? >'$t/status'" /dev/null |
            sed 's/\x1b\[[0-9?;]*[A-Za-z]//g' | tr -d '\r ' | grep -v '^\^D$' | grep .)
        [ "$(cat "$t/status" 2>&1)" == status=1 ] && [ -z "$out" ]
    }
    tries=0
    until interrupted || [ "$tries" -ge 2 ]; do tries=$((tries + 1)); done
    check "Ctrl+C while the pager runs: status 1" "status=1" "$(cat "$t/status" 2>&1)"
    check "Ctrl+C while the pager runs: nothing more" "" "$out"
fi
# A formatting stage that fails: message 12 with its exit status, and no
# cat page.
rm -f "$t/a/cat1/greet.1"
conf fails.cmd
out=$(tovik -M "$Z/a" -F greet)
check "a failing stage is reported" "formatting or display failed: type \"$Z/a/man1/greet.1\" | $Z/bin/fails.cmd  > \"$Z/a/cat1/greet.1\" exited with status 3" \
    "$(printf '%s\n' "$out" | grep '^formatting or display failed')"
check "a failing stage leaves no cat page" "" "$(ls -A "$t/a/cat1")"
# An exit code beyond 255 whose low byte is 0 still fails (as 255).
conf fails256.cmd
out=$(tovik -M "$Z/a" -F greet)
check "an exit code of 256 is a failure" "exited with status 255" "$(printf '%s\n' "$out" | grep -o 'exited with status.*')"
check "an exit code of 256 leaves no cat page" "" "$(ls -A "$t/a/cat1")"
# The compressor runs on the formatted text only when there is some; an
# empty text is a failure that leaves no cat page.
conf silent.cmd squeeze.cmd
tovik -M "$Z/a" -F greet >/dev/null
check "empty text: no cat page" "" "$(ls -A "$t/a/cat1")"
check "empty text: no compressor run" "" "$(ls "$t/ran" 2>/dev/null)"
conf nroff.cmd squeeze.cmd
check "-d shows the compressor" \
    "  type \"$Z/a/man1/greet.1\" | $Z/bin/nroff.cmd  | $Z/bin/squeeze.cmd  > \"$Z/a/cat1/greet.1.sq\"" \
    "$(tovik -M "$Z/a" -d -F greet | tail -n 2 | head -n 1)"
tovik -M "$Z/a" -F greet >/dev/null
check "the compressed cat page" "greet \\- say hello" "$(tr -d '\r' <"$t/a/cat1/greet.1.sq" 2>&1)"
check "the compressor ran" "$t/ran" "$(ls "$t/ran" 2>/dev/null)"
rm -f "$t/a/cat1/greet.1.sq"
conf nroff.cmd

# Showing a page: formatter and pager through cmd.exe's own pipe.
check "the page through the pager" "greet \\- say hello
greet greets." "$(tovik -M "$Z/a" greet)"

# A name that holds what cmd.exe would take for its own syntax, quoted.
check "a name with & ^ ( ) and a blank" "greet from a&b (^x) <y>" "$(tovik -M "$Z/a" 'a&b c')"

# A name that cmd.exe cannot be handed is refused, never run.
out=$(tovik "$Z/a/man1/p%PATH%.1")
check "a name with % is refused" "  type ? | $Z/bin/nroff.cmd | $Z/bin/pager.cmd" "$(printf '%s\n' "$out" | sed -n 2p)"

# The search of all pages (-K): grep -q per page, the word and the page in
# double quotes.
out=$(printf 'n\nn\nn\n' | wine "$win" -M "$Z/a;$Z/b" -K other 2>&1 | tr -d '\r')
check "-K offers the page that holds the word" "$Z/b/man1/other.1? [ynq] " "$(printf '%s\n' "$out" | grep ynq)"
# Pages read as stored, and those that gzip compressed, the browser reads
# itself (no gzip is installed here); a decompression command of the
# configuration's own is run, and its output searched by grep, in any case.
printf '.gz gzip -dc\n.sq type\n' >"$t/etc/search.conf"
check "-K reads pages itself" "$Z/c/man1/zipped.1.gz" "$(tovik -C "$Z/etc/search.conf" -M "$Z/c" -w -K 'ZIPPED WORD')"
out=$(tovik -C "$Z/etc/search.conf" -M "$Z/b" -d -K 'a b' | grep 'grep -q')
check "-K command line" "  type \"$Z/b/man1/sq.1.sq\" | grep -q -i \"a b\"" "$out"

# Messages in English but at a Japanese locale; there in Shift_JIS where the
# locale is not UTF-8, in UTF-8 where it is.
check "a message in English" "No manual entry for nosuch" "$(tovik -M "$Z/a" nosuch)"
expected=$(printf 'nosuch のマニュアルはありません。\n' | iconv -f UTF-8 -t SHIFT_JIS | od -An -tx1)
check "a message in Shift_JIS" "$expected" \
    "$(LANG=ja_JP.SJIS wine "$win" -M "$Z/a" nosuch 2>&1 </dev/null | tr -d '\r' | od -An -tx1)"
check "a message in UTF-8" "nosuch のマニュアルはありません。" "$(LANG=ja_JP.UTF-8 tovik -M "$Z/a" nosuch)"

# Linked statically: only the system's own libraries are named.
if command -v x86_64-w64-mingw32-objdump >/dev/null 2>&1; then
    check "no DLL but the system's" "KERNEL32.dll msvcrt.dll" \
        "$(x86_64-w64-mingw32-objdump -p "$win" | sed -n 's/^\tDLL Name: //p' | sort | tr '\n' ' ' | sed 's/ $//')"
fi

echo "browser under Wine: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
