#!/bin/bash
# The converter built for Windows, run under Wine, against the Linux build:
# line ends aside (text mode writes CR LF), the output must be the same
# byte for byte, for the bundled examples, for a fixed sample of pages of
# the machine's manual tree (pages that include others among them) given
# by a path with a drive letter, and for the error pages.
#
#   tests/windows/converter_under_wine.sh WINDOWS_PARVANE LINUX_PARVANE [SAMPLE]
#
# SAMPLE is the number of pages of the tree (default 200). Exit status: 0
# passed, 1 failed, 77 skipped (no Wine).
set -u
win=$1 lin=$2 sample=${3:-200}
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
command -v wine >/dev/null 2>&1 || { echo "converter under Wine: SKIPPED: no wine"; exit 77; }
[ -x "$win" ] || { echo "converter under Wine: no Windows build at $win" >&2; exit 1; }
win=$(cd "$(dirname "$win")" && pwd)/$(basename "$win")
lin=$(cd "$(dirname "$lin")" && pwd)/$(basename "$lin")

export LC_ALL=C SOURCE_DATE_EPOCH=1000000000 WINEDEBUG=-all
tmp=$(mktemp -d "${TMPDIR:-/tmp}/wine-parvane.XXXXXX")
export WINEPREFIX=${WINEPREFIX:-$tmp/prefix}
trap 'wineserver -k >/dev/null 2>&1; rm -rf "$tmp"' EXIT
# The prefix is made by a first run; then one server serves all the runs.
wine cmd /c exit >/dev/null 2>&1
wineserver -p >/dev/null 2>&1

failed=0 compared=0 including=0
compare() {  # what, directory, argument, [stdin file]
    local what=$1 dir=$2 arg=$3 input=${4:-/dev/null} winarg
    winarg=$arg
    case $arg in /*) winarg="Z:$arg" ;; esac
    (cd "$dir" && "$lin" "$arg" <"$input") >"$tmp/lin" 2>/dev/null
    (cd "$dir" && wine "$win" "$winarg" <"$input") 2>/dev/null | tr -d '\r' >"$tmp/win"
    compared=$((compared + 1))
    if [ ! -s "$tmp/win" ]; then
        failed=$((failed + 1))
        echo "no output under Wine: $what"
        return
    fi
    if ! cmp -s "$tmp/lin" "$tmp/win"; then
        # A page named by its absolute path shows that name on its error
        # page: the drive letter is the one difference allowed there.
        if [ "$winarg" != "$arg" ] && sed "s|Z:$arg|$arg|g" "$tmp/win" | cmp -s - "$tmp/lin"; then
            return
        fi
        failed=$((failed + 1))
        echo "differs: $what"
        diff "$tmp/lin" "$tmp/win" | head -5
    fi
}

# The bundled examples, by relative and by absolute name.
for page in "$top"/examples/*; do
    compare "example $(basename "$page")" "$top" "examples/$(basename "$page")"
    compare "example $(basename "$page") by drive letter" / "$page"
done

# Error pages: a missing file, a page without title, an invalid page
# named absolutely, standard input.
mkdir -p "$tmp/tree/man1"
printf 'no title here\n' >"$tmp/tree/man1/plain.1"
compare "missing file" "$tmp/tree" "man1/none.1"
compare "invalid page" "$tmp/tree" "man1/plain.1"
# By a name with a drive letter the invalid page shows that name without
# the file link that a name beginning with "/" gets.
(cd / && wine "$win" "Z:$tmp/tree/man1/plain.1" </dev/null) 2>/dev/null | tr -d '\r' >"$tmp/win"
compared=$((compared + 1))
if ! grep -q "^The requested file Z:$tmp/tree/man1/plain.1 is not a valid (unformatted) man page.</BODY></HTML>\$" "$tmp/win"; then
    failed=$((failed + 1))
    echo "differs: invalid page by drive letter"
    cat "$tmp/win"
fi
# Includes: relative, absolute by drive letter, built from a string, and
# one outside the directory above the tree (refused alike), and links:
# one that stays inside (followed) and one that leads out (refused).
mkdir -p "$tmp/tree/man3"
printf 'included text\n' >"$tmp/tree/man3/part.3"
ln -s part.3 "$tmp/tree/man3/inside.3"
ln -s /etc/passwd "$tmp/tree/man3/outside.3"
printf '.TH INC 1\n.so man3/part.3\n.ds d %s\n.so \\*d/part.3\n.so /etc/passwd\n.so ../../../../etc/passwd\n.so man3/inside.3\n.so man3/outside.3\n' \
    "$tmp/tree/man3" >"$tmp/tree/man1/inc.1"
compare "includes" "$tmp/tree" "man1/inc.1"
compare "standard input" "$tmp/tree" "-" "$top/examples/greet.1"

# A fixed sample of the tree: every k-th page, decompressed at its place so
# that includes resolve as in the tree, and every page of the sample that
# includes another.
tree=/usr/share/man
if [ -d "$tree" ]; then
    find "$tree" -path '*/man[1-9]*/*' -name '*.gz' -type f | LC_ALL=C sort >"$tmp/all"
    total=$(wc -l <"$tmp/all")
    step=$(( total / sample )); [ "$step" -ge 1 ] || step=1
    awk -v s="$step" 'NR % s == 1' "$tmp/all" | head -n "$sample" >"$tmp/chosen"
    # and the pages of the tree's section directories that include others
    python3 -c '
import gzip, sys
for name in sys.stdin.read().split("\n"):
    if "/man/man" not in name:
        continue
    try:
        head = gzip.open(name).read(4096)
    except (OSError, EOFError):
        continue
    if head.startswith(b".so ") or b"\n.so " in head:
        print(name)' <"$tmp/all" | head -n 20 >>"$tmp/chosen"
    while read -r gz; do
        rel=${gz#$tree/}; page=$tmp/root/${rel%.gz}
        mkdir -p "$(dirname "$page")"
        gzip -dc "$gz" >"$page" 2>/dev/null || continue
        # the files it includes, at their places
        grep -q '^\.so' "$page" && including=$((including + 1))
        sed -n 's/^\.so[ \t]*\([^ \t]*\).*/\1/p' "$page" | while read -r inc; do
            for s in "$tree/$inc.gz" "$tree/$inc"; do
                [ -f "$s" ] || continue
                mkdir -p "$(dirname "$tmp/root/$inc")"
                case $s in *.gz) gzip -dc "$s" >"$tmp/root/$inc" ;; *) cp "$s" "$tmp/root/$inc" ;; esac
                break
            done
        done
        compare "$rel" / "$page"
    done <"$tmp/chosen"
fi

echo "converter under Wine: $compared conversions compared ($including pages of the tree include others), $failed differ"
[ "$failed" -eq 0 ]
