#!/bin/sh
# cmake --install of a build, into a staging root (DESTDIR), so that
# nothing lands on the machine: every file and link at its place under the
# build's prefix, the installed tovik finding and showing its own page in
# the installed tree through the installed configuration file, the
# manpath name printing the manual path, and the installed parvane
# converting its own page.
#
#   install_check.sh --build DIR --prefix PREFIX
#
# Exit status: 0 passed, 1 failed.
set -u
export LC_ALL=C.UTF-8

build=
prefix=
while [ $# -gt 0 ]; do
    case $1 in
    --build) build=$2; shift 2 ;;
    --prefix) prefix=$2; shift 2 ;;
    *) echo "usage: $0 --build DIR --prefix PREFIX" >&2; exit 2 ;;
    esac
done
[ -d "$build" ] && [ -n "$prefix" ] || { echo "usage: $0 --build DIR --prefix PREFIX" >&2; exit 2; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/install-check.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
    echo "install: FAILED: $*"
    failures=$((failures + 1))
}

root=$tmp/root
if ! DESTDIR=$root cmake --install "$build" >"$tmp/install.log" 2>&1; then
    cat "$tmp/install.log"
    echo "install: FAILED: cmake --install"
    exit 1
fi
# The configuration lies in /etc for the prefix /usr, under the prefix
# otherwise.
case $prefix in
/usr) etc=etc ;;
*) etc=${prefix#/}/etc ;;
esac
p=${prefix#/}
(cd "$root" && find . ! -type d | sed 's|^\./||' | sort | while read -r path; do
    if [ -L "$path" ]; then echo "$path -> $(readlink "$path")"; else echo "$path"; fi
done) >"$tmp/found"
sort >"$tmp/expected" <<EXPECTED
$etc/lighttpd/conf-available/50-darvaze.conf
$etc/tovik/man.conf
$p/bin/darvaze-serve
$p/bin/darvaze-static
$p/bin/manpath -> tovik
$p/bin/parvane
$p/bin/tovik
$p/lib/cgi-bin/man/darvaze
$p/share/darvaze/manual.css
$p/share/man/man1/parvane.1
$p/share/man/man1/tovik.1
$p/share/man/man8/darvaze-serve.8 -> darvaze.8
$p/share/man/man8/darvaze-static.8 -> darvaze.8
$p/share/man/man8/darvaze.8
EXPECTED
if ! cmp -s "$tmp/expected" "$tmp/found"; then
    fail "the installed files differ from the list (< expected, > found):"
    diff "$tmp/expected" "$tmp/found" | grep '^[<>]' | sed 's/^/    /'
fi
for program in bin/parvane bin/tovik bin/darvaze-serve bin/darvaze-static lib/cgi-bin/man/darvaze; do
    [ -x "$root/$p/$program" ] || fail "$program is not executable"
done

man=$root/$p/share/man
tovik=$root/$p/bin/tovik
where=$(env -u MANPATH "$tovik" -C "$root/$etc/tovik/man.conf" -M "$man" -w tovik 2>&1)
[ "$where" = "$man/man1/tovik.1" ] || fail "tovik -w tovik: $where"
env -u MANPATH -u MANPAGER -u PAGER MANWIDTH=80 "$tovik" -C "$root/$etc/tovik/man.conf" -M "$man" -P cat 8 darvaze-serve \
    >"$tmp/text" 2>&1 </dev/null && grep -q '^DARVAZE(8) ' "$tmp/text" ||
    fail "the installed tovik did not show darvaze(8) by its name darvaze-serve: $(head -3 "$tmp/text")"
manpath=$(env -u MANPATH "$root/$p/bin/manpath" -M "$man" 2>&1)
[ "$manpath" = "$man" ] || fail "the manpath name printed $manpath"
"$root/$p/bin/parvane" "$man/man1/parvane.1" >"$tmp/html" 2>&1 </dev/null
grep -qF '<TITLE>Manpage of PARVANE</TITLE>' "$tmp/html" || fail "the installed parvane: $(head -c 300 "$tmp/html")"
# The copy of serve.sh runs the front installed beside it.
grep -qx "installed_front=$prefix/lib/cgi-bin/man/darvaze" "$root/$p/bin/darvaze-serve" ||
    fail "darvaze-serve does not name the installed front"
grep -qF "\"DARVAZE_TOVIK\" => \"$prefix/bin/tovik\"" "$root/$etc/lighttpd/conf-available/50-darvaze.conf" ||
    fail "the lighttpd configuration does not name the installed tovik"
case $prefix in
/usr) cache=/var/cache/darvaze ;;
*) cache=$prefix/var/cache/darvaze ;;
esac
grep -qF "\"DARVAZE_CACHE\" => \"$cache\"" "$root/$etc/lighttpd/conf-available/50-darvaze.conf" ||
    fail "the lighttpd configuration does not name the cache directory $cache"

if [ "$failures" -gt 0 ]; then
    echo "install: FAILED ($failures failures)"
    exit 1
fi
echo "install: $(wc -l <"$tmp/found") files and links under $prefix: passed"
