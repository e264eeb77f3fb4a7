#!/bin/sh
# The programs' own manual pages (the repository's man/ tree), as their
# readers get them: groff formats each without a single warning (and
# mandoc's lint finds nothing, when mandoc is installed); tovik, pointed
# at the tree with -M, finds each page and shows it as plain text with no
# troff syntax left; parvane converts each into a page with its title and
# its sections and no markup that is not its own.
#
#   pages_check.sh --tovik PATH --parvane PATH [--markup-check PATH] [--tree DIR]
#
# Exit status: 0 passed, 1 failed, 77 skipped (groff is not installed).
set -u
export LC_ALL=C.UTF-8

tree=$(cd "$(dirname "$0")/../.." && pwd)/man
tovik=
parvane=
markup_check=
while [ $# -gt 0 ]; do
    case $1 in
    --tovik) tovik=$2; shift 2 ;;
    --parvane) parvane=$2; shift 2 ;;
    --markup-check) markup_check=$2; shift 2 ;;
    --tree) tree=$2; shift 2 ;;
    *) echo "usage: $0 --tovik PATH --parvane PATH [--markup-check PATH] [--tree DIR]" >&2; exit 2 ;;
    esac
done
[ -x "$tovik" ] && [ -x "$parvane" ] || { echo "pages: --tovik and --parvane name the programs" >&2; exit 2; }
if ! command -v groff >/dev/null 2>&1; then
    echo "pages: SKIPPED: groff is not installed"
    exit 77
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/pages-check.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
    echo "pages: FAILED: $*"
    failures=$((failures + 1))
}

pages=$(cd "$tree" && find man? -type f | sort)
[ -n "$pages" ] || { echo "pages: FAILED: no pages under $tree"; exit 1; }
# No page of the tree may go unchecked: these are the pages that must be there.
for wanted in man1/parvane.1 man1/tovik.1 man8/darvaze.8; do
    echo "$pages" | grep -qx "$wanted" || fail "$tree has no $wanted"
done

for page in $pages; do
    file=$(basename "$page")
    name=${file%.*}
    section=${file##*.}
    title=$(echo "$name" | tr '[:lower:]' '[:upper:]')

    # groff: not a single warning, in every category.
    groff -man -ww -z "$tree/$page" >"$tmp/groff" 2>&1
    [ -s "$tmp/groff" ] && fail "$page: groff -man -ww -z warns: $(head -5 "$tmp/groff")"
    if command -v mandoc >/dev/null 2>&1; then
        mandoc -Tlint -Wall "$tree/$page" >"$tmp/mandoc" 2>&1
        [ -s "$tmp/mandoc" ] && fail "$page: mandoc -Tlint: $(head -5 "$tmp/mandoc")"
    fi

    # tovik finds the page in the tree and shows it as text.
    where=$(env -u MANPATH -u MAN_CONF "$tovik" -M "$tree" -w "$section" "$name" 2>&1)
    [ "$where" = "$tree/$page" ] || fail "$page: tovik -M $tree -w $section $name: $where"
    if env -u MANPATH -u MAN_CONF -u MANPAGER -u PAGER MANWIDTH=80 "$tovik" -M "$tree" -P cat "$section" "$name" \
        >"$tmp/text" 2>"$tmp/text.err" </dev/null; then
        [ -s "$tmp/text.err" ] && fail "$page: tovik complained: $(head -3 "$tmp/text.err")"
        head -1 "$tmp/text" | grep -q "^$title($section) .* $title($section)\$" ||
            fail "$page: tovik's first line is not the page's header: $(head -1 "$tmp/text")"
        for heading in NAME SYNOPSIS DESCRIPTION 'SEE ALSO'; do
            grep -qx "$heading" "$tmp/text" || fail "$page: tovik shows no $heading heading"
        done
        # Troff syntax left in the text: escapes, request lines, or the
        # overstrikes and escape sequences that a pipe must not get.
        grep -n '\\[fs*(\[&-]\|^ *\.[A-Za-z][A-Za-z]\( \|$\)\|\x08\|\x1b' "$tmp/text" >"$tmp/syntax" &&
            fail "$page: tovik's text shows troff syntax: $(head -3 "$tmp/syntax")"
        longest=$(wc -L <"$tmp/text")
        [ "$longest" -le 80 ] || fail "$page: tovik's text has lines of $longest characters at 80 columns"
    else
        fail "$page: tovik -M $tree could not show it: $(head -3 "$tmp/text.err")"
    fi

    # parvane converts the page inside its tree.
    SOURCE_DATE_EPOCH=0 "$parvane" "$tree/$page" >"$tmp/html" 2>"$tmp/html.err" </dev/null
    [ -s "$tmp/html.err" ] && fail "$page: parvane complained: $(head -3 "$tmp/html.err")"
    for text in "<TITLE>Manpage of $title</TITLE>" '<H2>NAME</H2>' '<H2>SYNOPSIS</H2>' '<H2>SEE ALSO</H2>' \
        '<A NAME="index">'; do
        grep -qF "$text" "$tmp/html" || fail "$page: parvane's page lacks $text"
    done
    grep -qF '<TITLE>Invalid Manpage</TITLE>' "$tmp/html" && fail "$page: parvane calls it an invalid page"
    sed 's/<[^>]*>//g; s/&quot;/"/g; s/&lt;/</g; s/&gt;/>/g; s/&amp;/\&/g' "$tmp/html" | grep -n '\\[fs*(\[&-]' >"$tmp/syntax" &&
        fail "$page: parvane's text shows troff syntax: $(head -3 "$tmp/syntax")"
    if [ -n "$markup_check" ]; then
        "$markup_check" <"$tmp/html" >"$tmp/markup" 2>&1 ||
            fail "$page: markup that is not the converter's own: $(head -3 "$tmp/markup")"
    fi
    echo "pages: $page: $(wc -l <"$tmp/text") lines through tovik, $(wc -c <"$tmp/html") bytes of HTML"
done

if [ "$failures" -gt 0 ]; then
    echo "pages: FAILED ($failures failures)"
    exit 1
fi
echo "pages: passed"
