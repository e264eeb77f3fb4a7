#!/bin/sh
# The Debian package as a user gets it.  Builds it with dist/make_deb.sh,
# lists its contents and checks them against the files it must hold, its
# control fields and its compressed pages; runs lintian when it can be had
# (no error allowed); extracts it into a temporary root and runs the
# programs found there: tovik on the installed tovik(1) page through the
# installed configuration file, the manpath name, parvane on its own
# page, the web front on a request for a page and darvaze-static over the
# installed pages; checks the lighttpd configuration with lighttpd -tt.
# With --install, and as root, it also installs the package with apt-get,
# reads the pages through the installed man-db and tovik and through
# lighttpd with the installed configuration, removes it (only the
# configuration files stay, an edited one as edited) and purges it
# (nothing stays).  The package is never left installed.
#
#   package_check.sh [--deb FILE] [--build DIR] [--markup-check PROGRAM] [--install]
#
#   --deb FILE      check this package instead of building one (a
#                   directory: the newest package in it)
#   --build DIR     the package's build directory (dist/make_deb.sh's default)
#   --markup-check  the program that fails HTML with markup that is not the
#                   converter's own (see fuzz/markup_check_main.cpp)
#   --install       install, remove and purge it (root and apt-get needed;
#                   skipped with a message otherwise, or when a package of
#                   the name is installed already)
#
# Exit status: 0 passed, 1 failed.
set -u
export LC_ALL=C.UTF-8

here=$(cd "$(dirname "$0")/../.." && pwd)
deb=
build=
markup_check=
install=
while [ $# -gt 0 ]; do
    case $1 in
    --deb) deb=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --markup-check) markup_check=$2; shift 2 ;;
    --install) install=1; shift ;;
    *) echo "usage: $0 [--deb FILE] [--build DIR] [--markup-check PROGRAM] [--install]" >&2; exit 2 ;;
    esac
done

package=manual-pages
failures=0
fail() {
    echo "package: FAILED: $*"
    failures=$((failures + 1))
}
note() {
    echo "package: $*"
}

tmp=$(mktemp -d "${TMPDIR:-/tmp}/package-check.XXXXXX")
chmod 755 "$tmp"
server=
installed_here=
cleanup() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null
        wait "$server" 2>/dev/null
    fi
    if [ -n "$installed_here" ]; then
        DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq -o DPkg::Lock::Timeout=600 "$package" >/dev/null 2>&1
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# ---- building -----------------------------------------------------------------

if [ -z "$deb" ]; then
    set -- --jobs 2
    [ -z "$build" ] || set -- "$@" --build "$build" --out "$build"
    started=$(date +%s)
    if ! deb=$("$here/dist/make_deb.sh" "$@" 2>"$tmp/build.log"); then
        tail -40 "$tmp/build.log"
        echo "package: FAILED: the package could not be built"
        exit 1
    fi
    note "built $deb in $(($(date +%s) - started)) s"
fi
# A directory: the package that dist/make_deb.sh wrote there last.
if [ -d "$deb" ]; then
    deb=$(ls -t "$deb"/${package}_*.deb 2>/dev/null | head -1)
fi
[ -f "$deb" ] || { echo "package: FAILED: no package at $deb"; exit 1; }

# ---- its contents -------------------------------------------------------------

note "contents of $(basename "$deb"):"
dpkg-deb -c "$deb" | sed 's/^/    /'
dpkg-deb -c "$deb" | awk '{ p = $6; sub("^\\./", "", p); if ($1 ~ /^l/) p = p " -> " $8; if (p != "" && $1 !~ /^d/) print p }' |
    sort >"$tmp/contents"
# Every file and link of the package, nothing more.
sort >"$tmp/expected" <<'EXPECTED'
etc/lighttpd/conf-available/50-darvaze.conf
etc/tovik/man.conf
usr/bin/darvaze-serve
usr/bin/darvaze-static
usr/bin/parvane
usr/bin/tovik
usr/lib/cgi-bin/man/darvaze
usr/libexec/tovik/manpath -> ../../bin/tovik
usr/share/darvaze/manual.css
usr/share/doc/manual-pages/changelog.gz
usr/share/doc/manual-pages/copyright
usr/share/man/man1/parvane.1.gz
usr/share/man/man1/tovik.1.gz
usr/share/man/man8/darvaze-serve.8.gz -> darvaze.8.gz
usr/share/man/man8/darvaze-static.8.gz -> darvaze.8.gz
usr/share/man/man8/darvaze.8.gz
EXPECTED
if ! cmp -s "$tmp/expected" "$tmp/contents"; then
    fail "the package's files differ from the list (< expected, > found):"
    diff "$tmp/expected" "$tmp/contents" | grep '^[<>]' | sed 's/^/    /'
fi

dpkg-deb -f "$deb" Package Version Architecture Depends Suggests Section | sed 's/^/    /'
depends=$(dpkg-deb -f "$deb" Depends)
for wanted in 'libc6 (>= ' 'zlib1g (>= ' groff-base bzip2 'gzip (>= ' 'less | pager'; do
    case ", $depends," in
    *", $wanted"*) ;;
    *) fail "Depends has no $wanted" ;;
    esac
done
case ", $(dpkg-deb -f "$deb" Suggests)," in
*", lighttpd,"*) ;;
*) fail "lighttpd is not suggested" ;;
esac
case $depends in
*libstdc++*) fail "the programs need the shared C++ library, which they link in" ;;
esac
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles >"$tmp/conffiles"
printf '/etc/lighttpd/conf-available/50-darvaze.conf\n/etc/tovik/man.conf\n' | cmp -s - "$tmp/conffiles" ||
    fail "the configuration files are not the package's conffiles: $(cat "$tmp/conffiles")"

# ---- lintian --------------------------------------------------------------------

if command -v lintian >/dev/null 2>&1; then
    lintian --display-info --pedantic --show-overrides "$deb" >"$tmp/lintian" 2>&1
    grep -v 'running with root privileges' "$tmp/lintian" | grep '^[A-Z]:' >"$tmp/tags"
    note "lintian $(lintian --version | sed 's/^Lintian v//'): $(grep -c '^E:' "$tmp/tags") errors, $(grep -c '^W:' "$tmp/tags") warnings, $(grep -c '^[IPXO]:' "$tmp/tags") other tags"
    sed 's/^/    /' "$tmp/tags"
    grep -q '^E:' "$tmp/tags" && fail "lintian reports errors"
else
    note "SKIPPED lintian: it is not installed"
fi

# ---- the extracted package --------------------------------------------------------

root=$tmp/root
mkdir "$root"
dpkg-deb -x "$deb" "$root"

# The pages are gzip -9n files: no name and no time in their headers.
for page in $(cd "$root" && find usr/share/man usr/share/doc -type f -name '*.gz'); do
    header=$(od -An -tu1 -N8 "$root/$page" | tr -s ' ')
    case $header in
    " 31 139 8 0 0 0 0 0") ;;
    *) fail "$page is not compressed as gzip -9n does (header$header)" ;;
    esac
done

# tovik on its own installed page, with the installed configuration file,
# which must let it read the compressed pages.
tovik=$root/usr/bin/tovik
if env -u MANPATH -u MAN_CONF -u MANPAGER -u PAGER "$tovik" -C "$root/etc/tovik/man.conf" -M "$root/usr/share/man" \
    -P cat tovik >"$tmp/tovik.txt" 2>"$tmp/tovik.err"; then
    for text in 'TOVIK(1)' 'tovik, manpath - find, format and show manual pages' '/etc/tovik/man.conf' 'EXIT STATUS'; do
        grep -qF -- "$text" "$tmp/tovik.txt" || fail "tovik's page as the installed tovik shows it lacks \"$text\""
    done
    grep -q '\\f\|^\.[A-Za-z]' "$tmp/tovik.txt" && fail "tovik's page shows troff syntax"
    note "the installed tovik showed its page: $(wc -l <"$tmp/tovik.txt") lines"
else
    fail "the installed tovik could not show its page: $(cat "$tmp/tovik.err")"
fi
where=$("$tovik" -C "$root/etc/tovik/man.conf" -M "$root/usr/share/man" -w darvaze 2>&1)
[ "$where" = "$root/usr/share/man/man8/darvaze.8.gz" ] || fail "tovik -w darvaze: $where"
manpath=$("$root/usr/libexec/tovik/manpath" -M "$root/usr/share/man" 2>&1)
[ "$manpath" = "$root/usr/share/man" ] || fail "the manpath name printed $manpath"

# parvane on its own page, laid out as in a tree.
mkdir -p "$tmp/pages/man1"
gzip -dc "$root/usr/share/man/man1/parvane.1.gz" >"$tmp/pages/man1/parvane.1"
SOURCE_DATE_EPOCH=0 "$root/usr/bin/parvane" "$tmp/pages/man1/parvane.1" >"$tmp/parvane.html" 2>"$tmp/parvane.err"
for text in 'Content-type: text/html' '<TITLE>Manpage of PARVANE</TITLE>' '<H2>SYNOPSIS</H2>' 'SOURCE_DATE_EPOCH' \
    'Time: 00:00:00 GMT, January 01, 1970'; do
    grep -qF -- "$text" "$tmp/parvane.html" || fail "parvane's page converted by the installed parvane lacks \"$text\""
done
[ -s "$tmp/parvane.err" ] && fail "the installed parvane complained: $(head -3 "$tmp/parvane.err")"
if [ -n "$markup_check" ]; then
    "$markup_check" <"$tmp/parvane.html" >"$tmp/markup" || fail "markup that is not the converter's own: $(cat "$tmp/markup")"
fi
note "the installed parvane converted its page: $(wc -c <"$tmp/parvane.html") bytes"

# The web front answers a request for a page of the installed tree.
mkdir -m 700 "$tmp/cache"
QUERY_STRING=1+tovik REQUEST_METHOD=GET SCRIPT_NAME=/cgi-bin/man/darvaze \
    DARVAZE_MANPATH=$root/usr/share/man DARVAZE_TOVIK=$tovik \
    DARVAZE_CACHE=$tmp/cache "$root/usr/lib/cgi-bin/man/darvaze" >"$tmp/front.html" 2>"$tmp/front.err"
grep -q '^Status: \|^Content-[Tt]ype: text/html' "$tmp/front.html" && grep -qF '<H1>TOVIK</H1>' "$tmp/front.html" ||
    fail "the installed front did not answer with tovik's page: $(head -c 300 "$tmp/front.html") $(cat "$tmp/front.err")"

# The static export of the installed pages.
"$root/usr/bin/darvaze-static" --manpath "$root/usr/share/man" --jobs 2 \
    "$tmp/site" >"$tmp/static.log" 2>&1 || fail "darvaze-static failed: $(cat "$tmp/static.log")"
for file in index.html manual.css search.html; do
    [ -f "$tmp/site/$file" ] || fail "darvaze-static wrote no $file"
done
find "$tmp/site" -name 'tovik*.html' | grep -q . || fail "darvaze-static wrote no page for tovik"

# darvaze-serve knows the installed programs.
grep -q '^installed_front=/usr/lib/cgi-bin/man/darvaze$' "$root/usr/bin/darvaze-serve" ||
    fail "darvaze-serve does not run the installed front"

# The lighttpd configuration is sound, beside Debian's own CGI module.
if command -v lighttpd >/dev/null 2>&1; then
    for with_cgi in no yes; do
        {
            echo "server.modules = (\"mod_indexfile\", \"mod_access\", \"mod_alias\", \"mod_redirect\")"
            echo "server.document-root = \"$tmp\""
            echo "server.port = 8080"
            if [ $with_cgi = yes ] && [ -f /etc/lighttpd/conf-available/10-cgi.conf ]; then
                echo "include \"/etc/lighttpd/conf-available/10-cgi.conf\""
            fi
            echo "include \"$root/etc/lighttpd/conf-available/50-darvaze.conf\""
        } >"$tmp/lighttpd-$with_cgi.conf"
        lighttpd -tt -f "$tmp/lighttpd-$with_cgi.conf" >"$tmp/lighttpd.out" 2>&1 ||
            fail "lighttpd refuses the configuration (10-cgi enabled: $with_cgi): $(cat "$tmp/lighttpd.out")"
    done
else
    note "SKIPPED the lighttpd configuration check: lighttpd is not installed"
fi

# ---- installing, removing, purging ------------------------------------------------

# Answers a request through lighttpd with the installed configuration;
# prints the HTTP status and writes the body to the file given.
serve_request() {
    query=$1 body=$2 with_cgi=$3 port=
    for try in 1 2 3 4 5 6 7 8 9 10; do
        port=$((20000 + $(od -An -tu2 -N2 /dev/urandom | tr -d ' ') % 20000))
        {
            echo "server.modules = (\"mod_indexfile\", \"mod_access\", \"mod_alias\", \"mod_redirect\")"
            echo "server.document-root = \"$tmp\""
            echo "server.bind = \"127.0.0.1\""
            echo "server.port = $port"
            echo "server.errorlog = \"$tmp/lighttpd-error.log\""
            if [ "$with_cgi" = yes ]; then
                echo "include \"/etc/lighttpd/conf-available/10-cgi.conf\""
            fi
            # The installed settings, its cache directory included.
            echo "include \"/etc/lighttpd/conf-available/50-darvaze.conf\""
        } >"$tmp/lighttpd-live.conf"
        : >"$tmp/lighttpd-error.log"
        lighttpd -D -f "$tmp/lighttpd-live.conf" >>"$tmp/lighttpd-error.log" 2>&1 &
        server=$!
        waited=0
        while kill -0 "$server" 2>/dev/null && ! grep -q 'server started' "$tmp/lighttpd-error.log"; do
            waited=$((waited + 1))
            [ $waited -lt 100 ] || break
            sleep 0.1
        done
        if kill -0 "$server" 2>/dev/null && grep -q 'server started' "$tmp/lighttpd-error.log"; then
            break
        fi
        kill "$server" 2>/dev/null
        wait "$server" 2>/dev/null
        server=
    done
    if [ -z "$server" ]; then
        echo "no server: $(cat "$tmp/lighttpd-error.log")"
        return
    fi
    curl -s -o "$body" -w '%{http_code}' --max-time 30 "http://127.0.0.1:$port/cgi-bin/man/darvaze?$query"
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    server=
}

# The files of the package that are on the system, one per line.
present_files() {
    dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { p = $6; sub("^\\.", "", p); print p }' | while read -r path; do
        if [ -e "$path" ] || [ -L "$path" ]; then
            echo "$path"
        fi
    done
}

install_check() {
    apt_get() {
        DEBIAN_FRONTEND=noninteractive apt-get -y -qq -o DPkg::Lock::Timeout=600 "$@" >"$tmp/apt.log" 2>&1
    }
    cp "$deb" "$tmp/$(basename "$deb")"
    chmod 644 "$tmp/$(basename "$deb")"
    installed_here=1
    if ! apt_get install "$tmp/$(basename "$deb")"; then
        fail "apt-get could not install the package: $(tail -5 "$tmp/apt.log")"
        return
    fi
    note "installed with apt-get install ./$(basename "$deb")"
    dpkg-query -W -f='${Status}\n' "$package" | grep -q 'install ok installed' || fail "dpkg does not list it as installed"

    # man-db and tovik find the pages where they are installed.
    if command -v man >/dev/null 2>&1; then
        [ "$(man -w tovik 2>&1)" = /usr/share/man/man1/tovik.1.gz ] || fail "man -w tovik: $(man -w tovik 2>&1)"
        # A link is named by the page it leads to.
        [ "$(man -w 8 darvaze-serve 2>&1)" = /usr/share/man/man8/darvaze.8.gz ] ||
            fail "man -w 8 darvaze-serve: $(man -w 8 darvaze-serve 2>&1)"
        MANWIDTH=80 man --warnings -E UTF-8 tovik parvane darvaze >/dev/null 2>"$tmp/man.err" </dev/null ||
            fail "man could not show the pages"
        [ -s "$tmp/man.err" ] && fail "man warns about the pages: $(head -5 "$tmp/man.err")"
    fi
    for page in tovik:/usr/share/man/man1/tovik.1.gz parvane:/usr/share/man/man1/parvane.1.gz \
        darvaze:/usr/share/man/man8/darvaze.8.gz; do
        where=$(env -u MANPATH -u MAN_CONF tovik -w "${page%%:*}" 2>&1)
        [ "$where" = "${page#*:}" ] || fail "tovik -w ${page%%:*} (the installed configuration): $where"
    done
    env -u MANPATH -u MAN_CONF -u MANPAGER -u PAGER tovik darvaze >"$tmp/darvaze.txt" 2>&1 &&
        grep -q 'WHAT IT REFUSES' "$tmp/darvaze.txt" || fail "the installed tovik could not show darvaze(8): $(head -3 "$tmp/darvaze.txt")"
    [ "$(/usr/libexec/tovik/manpath -M /usr/share/man)" = /usr/share/man ] || fail "the installed manpath name"

    # The front's cache directory, as the lighttpd configuration names it:
    # the web server's user's own.
    if getent passwd www-data >/dev/null; then
        [ "$(stat -c '%U %a' /var/cache/darvaze 2>&1)" = "www-data 700" ] ||
            fail "/var/cache/darvaze is not www-data's own: $(stat -c '%U %a' /var/cache/darvaze 2>&1)"
    fi
    grep -qF '"DARVAZE_CACHE" => "/var/cache/darvaze"' /etc/lighttpd/conf-available/50-darvaze.conf ||
        fail "the lighttpd configuration does not name /var/cache/darvaze"

    # The front through lighttpd with the installed configuration, alone
    # and beside Debian's CGI module.
    if command -v lighttpd >/dev/null 2>&1 && command -v curl >/dev/null 2>&1; then
        for with_cgi in no yes; do
            [ $with_cgi = no ] || [ -f /etc/lighttpd/conf-available/10-cgi.conf ] || continue
            status=$(serve_request 1+parvane "$tmp/served.html" $with_cgi)
            if [ "$status" = 200 ] && grep -qF '<H1>PARVANE</H1>' "$tmp/served.html"; then
                note "lighttpd with the installed configuration served parvane(1) (10-cgi enabled: $with_cgi)"
            else
                fail "lighttpd with the installed configuration (10-cgi enabled: $with_cgi): status $status, $(head -c 300 "$tmp/served.html" 2>/dev/null)"
            fi
        done
    else
        note "SKIPPED serving through lighttpd: lighttpd or curl is missing"
    fi

    # darvaze-serve, the command, runs the installed programs with a
    # lighttpd of its own; stopped, it stops the server.
    if command -v lighttpd >/dev/null 2>&1 && command -v curl >/dev/null 2>&1; then
        first_port=$((20000 + $(od -An -tu2 -N2 /dev/urandom | tr -d ' ') % 20000))
        darvaze-serve --port "$first_port" --manpath /usr/share/man --state "$tmp/serve" >"$tmp/serve.out" 2>&1 &
        serving=$!
        server=$serving
        waited=0
        while kill -0 "$serving" 2>/dev/null && ! grep -q '^Serving ' "$tmp/serve.out"; do
            waited=$((waited + 1))
            [ $waited -lt 300 ] || break
            sleep 0.1
        done
        address=$(sed -n 's/^Serving .* at //p' "$tmp/serve.out")
        if [ -n "$address" ] && [ "$(curl -s -o "$tmp/serve.html" -w '%{http_code}' --max-time 30 "$address?8+darvaze")" = 200 ] &&
            grep -qF '<H1>DARVAZE</H1>' "$tmp/serve.html"; then
            note "darvaze-serve served darvaze(8) at $address"
        else
            fail "darvaze-serve: $(cat "$tmp/serve.out") $(cat "$tmp/serve/error.log" 2>/dev/null | tail -5)"
        fi
        kill -TERM "$serving" 2>/dev/null
        wait "$serving" 2>/dev/null
        server=
        ! pgrep -f "lighttpd -D -f $tmp/serve/" >/dev/null || fail "darvaze-serve left its lighttpd running"
    fi

    # Removed: only the configuration files stay, an edited one as it was
    # edited.  Purged: nothing stays.
    echo "PAGER cat # edited" >>/etc/tovik/man.conf
    if ! apt_get remove "$package"; then
        fail "apt-get could not remove the package: $(tail -5 "$tmp/apt.log")"
        return
    fi
    left=$(present_files | tr '\n' ' ')
    [ "$left" = "/etc/lighttpd/conf-available/50-darvaze.conf /etc/tovik/man.conf " ] ||
        fail "after apt-get remove these files stay: $left"
    grep -q '^PAGER cat # edited$' /etc/tovik/man.conf 2>/dev/null || fail "the edited configuration file was not kept"
    if ! apt_get purge "$package"; then
        fail "apt-get could not purge the package: $(tail -5 "$tmp/apt.log")"
        return
    fi
    installed_here=
    left=$(present_files)
    [ -z "$left" ] || fail "after apt-get purge these files stay: $left"
    for dir in /etc/tovik /usr/libexec/tovik /usr/lib/cgi-bin/man /usr/share/darvaze /usr/share/doc/$package \
        /var/cache/darvaze; do
        [ ! -e "$dir" ] || fail "after apt-get purge $dir stays"
    done
    dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q 'installed' &&
        fail "dpkg still lists the package: $(dpkg-query -W -f='${Status}' "$package")"
    note "removed (the configuration files stayed) and purged (nothing stayed)"
}

if [ -n "$install" ]; then
    if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null 2>&1; then
        note "SKIPPED installing: it needs root and apt-get"
    elif dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q 'ok installed\|config-files'; then
        note "SKIPPED installing: a package $package is on this machine already, and is left alone"
    else
        install_check
    fi
else
    note "installing, removing and purging not asked for (--install)"
fi

if [ "$failures" -gt 0 ]; then
    echo "package: FAILED ($failures failures)"
    exit 1
fi
echo "package: passed"
