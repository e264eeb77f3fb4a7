#!/bin/bash
# The corpus check: converts the manual pages of this machine's manual tree
# and fails when any page crashes the converter, draws a sanitizer report,
# runs longer than the time limit, or is answered with the invalid-page
# error although it has a valid title request.  A few well-known pages are
# also checked for their index and their linked cross-references.
#
#   corpus_check.sh --parvane PATH [--tree DIR] [--mode full|sample]
#                   [--sample N] [--jobs N] [--limit SECONDS] [--list FILE]
#                   [--markup-check PATH] [--own-tree DIR]
#
# --mode full converts every page; --mode sample converts every k-th page
# of the man-macro pages (k chosen so that at least N pages, default 3000,
# are converted) plus all pages with tables, all mdoc pages and the
# well-known pages.  --list writes the chosen pages (group, whether the
# title is valid, page) to FILE.  --markup-check names the program that
# fails a page whose output holds markup that is not the converter's own
# (a tag, an attribute or a link scheme of the page's making).
# --own-tree adds every page of another tree, such as the repository's
# man/ with the programs' own pages, in either mode.  The pages are decompressed into a temporary directory
# that is removed at the end.  Exit status: 0 passed, 1 failed, 77 skipped
# (no manual tree on this machine).
set -u
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
parvane=
tree=/usr/share/man
mode=full
sample=3000
jobs=2
limit=5
list=
own_tree=

while [ $# -gt 0 ]; do
    case $1 in
    --parvane) parvane=$2; shift 2 ;;
    --tree) tree=$2; shift 2 ;;
    --mode) mode=$2; shift 2 ;;
    --sample) sample=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --limit) limit=$2; shift 2 ;;
    --list) list=$2; shift 2 ;;
    --own-tree) own_tree=$2; shift 2 ;;
    --markup-check) MARKUP_CHECK=$2; export MARKUP_CHECK; shift 2 ;;
    *) echo "corpus: unknown argument $1" >&2; exit 2 ;;
    esac
done

case $mode in full | sample) ;; *) echo "corpus: --mode is full or sample" >&2; exit 2 ;; esac
if [ -z "$parvane" ] || [ ! -x "$parvane" ]; then
    echo "corpus: no converter given (--parvane)" >&2
    exit 2
fi
parvane=$(cd "$(dirname "$parvane")" && pwd)/$(basename "$parvane")
if [ ! -d "$tree" ] || [ -z "$(find "$tree" -path '*/man*/*' -name '*.gz' -print -quit 2>/dev/null)" ]; then
    echo "corpus: SKIPPED: no compressed manual pages under $tree"
    exit 77
fi
tree=$(cd "$tree" && pwd -P)
if [ -n "$own_tree" ]; then
    [ -d "$own_tree" ] || { echo "corpus: no tree at $own_tree (--own-tree)" >&2; exit 2; }
    own_tree=$(cd "$own_tree" && pwd -P)
fi

# Sanitizer reports end the run of a page; no core files.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ulimit -c 0

tmp=$(mktemp -d "${TMPDIR:-/tmp}/corpus.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
pages=$tmp/tree
mkdir -p "$pages" "$tmp/reports"

now_ms() { local t=${EPOCHREALTIME/./}; echo $((t / 1000)); }
seconds_since() { local d=$(($(now_ms) - $1)); printf '%d.%d' $((d / 1000)) $((d % 1000 / 100)); }

# ---- decompressing the tree -------------------------------------------------
#
# The tree is copied and every page decompressed in place, so that a page
# keeps its place (root/man1/page.1) and the converter, which reads a page
# from the directory two levels above it, resolves the relative includes
# (.so man3/other.3) of the page inside the copy.  Symbolic links are alias
# names of other pages: they are not converted themselves, but they are
# kept (pointing at the decompressed page) so that includes through them
# still resolve.

started=$(now_ms)
cp -a "$tree/." "$pages/"
find "$pages" -type f -name '*.gz' -print0 | xargs -0 -r -P"$jobs" -n 400 gzip -d -f -q 2>/dev/null
while IFS= read -r -d '' link; do
    rel=${link#"$pages"/}
    target=$(readlink -f "$tree/$rel")
    rm -f "$link"
    case $target in
    "$tree"/*) ;;
    *) continue ;;
    esac
    target=${target#"$tree"/}
    target=$pages/${target%.gz}
    [ -f "$target" ] && ln -s "$target" "$pages/${rel%.gz}"
done < <(find "$pages" -type l -print0)
echo "corpus: decompressed $tree in $(seconds_since "$started")s"
# The other tree is copied as it is, beside the first, so that its pages
# include only from itself.
own=$tmp/own
if [ -n "$own_tree" ]; then
    mkdir "$own"
    cp -a "$own_tree/." "$own/"
    find "$own" -type f -name '*.gz' -print0 | xargs -0 -r gzip -d -f -q
    echo "corpus: with every page of $own_tree"
fi

# ---- classifying the pages --------------------------------------------------
#
# For every page: whether it has a valid title request (a .TH or .Dt line
# with at least two words before any comment), whether it uses the mdoc package (.Dd or .Dt)
# or tables (.TS), and, for a page without a title request, the file its
# first .so line includes.  Lines inside macro definitions (.de, .am and
# their long forms .de1, .am1) and ignored blocks (.ig) do not count: they
# end where the converter ends them, at a line beginning with a dot and the
# first two characters of the end name, or "..".

classify='
function words_after(line, name,    rest) {
    rest = line
    sub("^[.\047][ \t]*" name "[ \t]*", "", rest)
    return rest
}
BEGIN {
    for (i = 1; i < ARGC; i++) {
        f = ARGV[i]; title = 0; mdoc = 0; table = 0; so = "-"; mark = ""
        while ((getline line < f) > 0) {
            if (mark != "") {
                if (exact ? line == mark : index(line, mark) == 1) mark = ""
                continue
            }
            if (line !~ /^[.\047]/) continue
            if (line ~ /^[.\047][ \t]*(de|am)/) {
                split(words_after(line, "(de1?|am1?)"), parts, /[ \t]+/); n = 0
                for (k = 1; k in parts; k++) if (parts[k] != "") w[++n] = parts[k]
                if (n >= 2) { mark = "." substr(w[2], 1, 2); exact = length(w[2]) < 2 }
                else { mark = ".."; exact = 0 }
                continue
            }
            if (line ~ /^[.\047][ \t]*ig/) {
                rest = words_after(line, "ig")
                if (rest == "" || rest ~ /^\\"/) { mark = ".."; exact = 1 }
                else { mark = "." rest; exact = 0 }
                continue
            }
            request = line
            sub(/\\".*$/, "", request)  # a comment ends the request line
            if (request ~ /^[.\047][ \t]*(TH|Dt)[ \t]+[^ \t]+[ \t]+[^ \t]/) title = 1
            if (line ~ /^[.\047][ \t]*D[dt]([ \t]|$)/) mdoc = 1
            if (line ~ /^[.\047][ \t]*TS([ \t]|$)/) table = 1
            if (so == "-" && line ~ /^[.\047][ \t]*so[ \t]+[^ \t]/) {
                so = words_after(line, "so"); sub(/[ \t].*$/, "", so)
            }
        }
        close(f)
        group = mdoc ? "mdoc" : (table ? "table" : "man")
        print f "\t" group "\t" title "\t" so
    }
    exit
}'
# Each batch writes its own file, so that parallel batches never mix lines.
mkdir "$tmp/classified"
find "$pages" $([ -z "$own_tree" ] || echo "$own") -type f -path '*/man*/*' ! -name '*.gz' -print0 | sort -z |
    xargs -0 -r -P"$jobs" -n 500 sh -c 'program=$1; shift; awk "$program" "$@" >"$(mktemp "$0/batch.XXXXXX")"' "$tmp/classified" "$classify"
sort "$tmp/classified"/* >"$tmp/classes"

# A page that only includes another takes the group and the title of the
# page it includes (followed through up to five includes).
awk -F'\t' '$3 == 0 && $4 != "-" { print $1 "\t" $4 }' "$tmp/classes" |
    while IFS=$'\t' read -r page included; do
        root=$(dirname "$(dirname "$page")")
        printf '%s\t%s\n' "$page" "$(readlink -f "$root/$included" 2>/dev/null)"
    done >"$tmp/includes"
awk -F'\t' -v OFS='\t' '
    FILENAME == ARGV[1] { into[$1] = $2; next }
    { group[$1] = $2; title[$1] = $3; order[++n] = $1 }
    END {
        for (i = 1; i <= n; i++) {
            p = order[i]; g = group[p]; t = title[p]; q = p
            for (hop = 0; t == 0 && (q in into) && hop < 5; hop++) {
                q = into[q]
                if (q in title) { g = group[q]; t = title[q] }
            }
            print g, t, p
        }
    }' "$tmp/includes" "$tmp/classes" >"$tmp/all"

# ---- choosing the pages -----------------------------------------------------

known_pages="man1/ls.1 man1/cat.1 man1/grep.1 man3/printf.3 man2/delete_module.2 man2/lseek.2"
if [ "$mode" = full ]; then
    cp "$tmp/all" "$tmp/chosen"
else
    men=$(awk -F'\t' '$1 == "man"' "$tmp/all" | wc -l)
    step=$((men / sample))
    [ "$step" -ge 1 ] || step=1
    known_re=$(printf '%s|' $known_pages)
    awk -F'\t' -v step="$step" -v known="/(${known_re%|})\$" -v root="$pages" -v own="$own/" '
        index($3, own) == 1 || $1 != "man" || (++m - 1) % step == 0 { print; next }
        { p = $3; sub("^" root, "", p); if (p ~ known) print }' "$tmp/all" >"$tmp/chosen"
fi
total=$(wc -l <"$tmp/chosen")
[ -z "$list" ] || sed "s|$pages/||" "$tmp/chosen" >"$list"
echo "corpus: mode $mode: converting $total of $(wc -l <"$tmp/all") pages with $jobs jobs, limit ${limit}s per page"

# ---- converting -------------------------------------------------------------

started=$(now_ms)
mkdir "$tmp/results.d"
(cd "$tmp" && tr '\n' '\0' <"$tmp/chosen" |
    xargs -0 -r -P"$jobs" -n 25 "$here/corpus_page.sh" "$parvane" "$limit" "$tmp/reports" "$tmp/results.d")
cat "$tmp/results.d"/* >"$tmp/results" 2>/dev/null
elapsed=$(seconds_since "$started")

failed=0
for group in man table mdoc; do
    read -r converted bad < <(awk -F'\t' -v g="$group" '$1 == g { n++; if ($2 != "ok") f++ } END { print n + 0, f + 0 }' "$tmp/results")
    printf 'corpus: %-5s pages: %d converted, %d failed\n' "$group" "$converted" "$bad"
    failed=$((failed + bad))
done
ran=$(wc -l <"$tmp/results")
if [ "$ran" -ne "$total" ]; then
    echo "corpus: only $ran of $total pages reported a result"
    failed=$((failed + total - ran))
fi
echo "corpus: converted in ${elapsed}s; slowest pages:"
sort -t$'\t' -k3,3nr "$tmp/results" | head -5 | awk -F'\t' -v root="$pages/" '{ p = $4; sub("^" root, "", p); printf "corpus:   %6d ms  %s\n", $3, p }'

if [ "$failed" -gt 0 ]; then
    echo "corpus: failures:"
    awk -F'\t' -v root="$pages/" '$2 != "ok" { p = $4; sub("^" root, "", p); print "corpus:   " $1 " " p ": " $5 }' "$tmp/results"
    shown=0
    for report in "$tmp/reports"/*.txt; do
        [ -f "$report" ] || continue
        [ "$shown" -lt 10 ] || break
        echo "---------------------------------------------------------------"
        sed "s|$pages/||g" "$report" | head -60
        shown=$((shown + 1))
    done
fi

# ---- well-known pages: their index and their cross-references ---------------

known_failed=0
known_fail() {
    echo "corpus: well-known page $1: $2"
    known_failed=$((known_failed + 1))
}

# Prints label <TAB> heading for every heading anchor of the body.
body_headings() {
    awk '/<A NAME="index">/ { exit }
         match($0, /<A NAME="lb[A-Z][A-Z]">&nbsp;<\/A>$/) { label = substr($0, RSTART + 9, 4); next }
         label != "" && /^<H[23]>.*<\/H[23]>$/ { print label "\t" substr($0, 5, length($0) - 9) }
         { label = "" }' "$1"
}

# Prints label <TAB> heading for every entry of the index.
index_entries() {
    awk '/<A NAME="index">/ { inside = 1; next }
         inside && /^<DT><A HREF="#lb[A-Z][A-Z]">.*<\/A><DD>$/ { print substr($0, 15, 4) "\t" substr($0, 21, length($0) - 28) }' "$1"
}

# The body of the SEE ALSO section, its subsections included.
see_also() {
    awk '/^<H2>SEE ALSO<\/H2>$/ { inside = 1; next }
         inside && (/^<H2>/ || /^<HR>$/) { exit }
         inside' "$1"
}

check_known_page() {
    local page=$1 property=$2 source=$pages/$1 html=$tmp/known.html
    if [ ! -f "$source" ]; then
        known_fail "$page" "not in the tree"
        return
    fi
    case $property in
    nested-RS)
        awk '/^[.\047][ \t]*RS/ { if (++d > m) m = d } /^[.\047][ \t]*RE/ { if (d > 0) d-- } END { exit m < 2 }' "$source" ||
            known_fail "$page" "has no nested .RS (choose another page)"
        ;;
    IP-list)
        [ "$(grep -c -E "^[.'][[:blank:]]*IP" "$source")" -ge 3 ] ||
            known_fail "$page" "has no .IP list (choose another page)"
        ;;
    esac
    if ! timeout "$limit" "$parvane" "$source" </dev/null >"$html" 2>/dev/null; then
        known_fail "$page" "conversion failed"
        return
    fi
    local headings entries sources links unlinked
    headings=$(body_headings "$html")
    entries=$(index_entries "$html")
    sources=$(grep -c -E "^[.'][[:blank:]]*S[HS]([[:blank:]]|$)" "$source")
    if [ -z "$headings" ] || [ "$headings" != "$entries" ]; then
        known_fail "$page" "the headings of the body and the entries of the index differ"
        diff <(echo "$headings") <(echo "$entries") | head -20
    elif [ "$(echo "$entries" | wc -l)" -ne "$sources" ]; then
        known_fail "$page" "$sources headings in the page, $(echo "$entries" | wc -l) in the index"
    fi
    if ! echo "$headings" | grep -q $'\tSEE ALSO$'; then
        known_fail "$page" "no SEE ALSO heading"
        return
    fi
    links=$(see_also "$html" | grep -o -E '<A HREF="[^"]*[?/][^"+]+[+][^"]+">[^<]+</A>' | wc -l)
    unlinked=$(see_also "$html" | sed -E 's|<A HREF="[^"]*">[^<]*</A>|#|g' |
        grep -E '[A-Za-z0-9_.-](</?[A-Za-z]+>)*\(([1-9nl]|[0-9][A-Za-z]|[0-9]X[A-Za-z0-9]*)\)')
    if [ "$links" -eq 0 ]; then
        known_fail "$page" "no linked cross-reference in SEE ALSO"
    fi
    if [ -n "$unlinked" ]; then
        known_fail "$page" "cross-references left unlinked in SEE ALSO:"
        echo "$unlinked" | head -5
    fi
    echo "corpus: well-known page $page: $(echo "$entries" | wc -l) headings in the index, $links cross-references linked in SEE ALSO"
}

check_known_page man1/ls.1 plain
check_known_page man1/cat.1 plain
check_known_page man1/grep.1 plain
check_known_page man3/printf.3 plain
check_known_page man2/delete_module.2 nested-RS
check_known_page man2/lseek.2 IP-list
echo "corpus: well-known pages: $known_failed failed"

if [ "$failed" -gt 0 ] || [ "$known_failed" -gt 0 ]; then
    echo "corpus: FAILED"
    exit 1
fi
echo "corpus: passed"
