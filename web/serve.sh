#!/bin/sh
# Serves a manual tree on the web: lighttpd on 127.0.0.1 runs the web
# front (darvaze) as a CGI program; every page's links lead back to it.
# Prints the address to open and serves until interrupted.
#
#   web/serve.sh [--port N] [--manpath DIRS] [--state DIR] [--build DIR]
#                [--timeout SECONDS]
#   web/serve.sh --site DIR [--port N] [--state DIR]
#
#   --site DIR     serve the static site that web/export.sh wrote in DIR
#                  instead of the front
#   --port N       first port tried (8080); the next ones are tried while
#                  a port is taken, up to 20 in all
#   --manpath DIRS the manual tree(s), separated by ";" (/usr/share/man)
#   --state DIR    where the server's configuration, document root and
#                  logs are written (a new temporary directory, removed at
#                  the end)
#   --build DIR    a build directory holding web/darvaze, which converts
#                  the pages itself (build/default, where the default
#                  preset builds the front alone when it is missing)
#   --timeout SECONDS  the time the programs of one request may take
#                  (the front's own default when not given)
#   --page-cache MB    megabytes of converted pages the front keeps (its
#                  own default when not given; 0 converts every request)
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
# An installed copy runs the installed front: installing it sets this
# path.  Here it is empty, and a build directory holds the front.
installed_front=
port=8080
manpath=/usr/share/man
state=
build=
timeout=
site=
page_cache=

while [ $# -gt 0 ]; do
    case $1 in
    --port) port=$2; shift 2 ;;
    --manpath) manpath=$2; shift 2 ;;
    --state) state=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --timeout) timeout=$2; shift 2 ;;
    --site) site=$2; shift 2 ;;
    --page-cache) page_cache=$2; shift 2 ;;
    *) echo "usage: $0 [--port N] [--manpath DIRS] [--state DIR] [--build DIR] [--timeout SECONDS] | --site DIR" >&2; exit 2 ;;
    esac
done

# The values go into the server's configuration between double quotes:
# keep them to plain characters.
plain() {
    case $2 in
    *[!A-Za-z0-9/._+:@\;=,-]* | '') echo "$0: $1 may hold only letters, digits and / . _ + : @ ; = , -: $2" >&2; exit 2 ;;
    esac
}
plain --manpath "$manpath"
case $port in *[!0-9]* | '') echo "$0: --port takes a number" >&2; exit 2 ;; esac
case $timeout in *[!0-9]*) echo "$0: --timeout takes a number of seconds" >&2; exit 2 ;; esac
case $page_cache in *[!0-9]*) echo "$0: --page-cache takes a number of megabytes" >&2; exit 2 ;; esac

if ! command -v lighttpd >/dev/null 2>&1; then
    if [ -n "$installed_front" ]; then
        echo "$0: lighttpd is not installed (apt-get install lighttpd)" >&2
        exit 1
    fi
    echo "installing: lighttpd" >&2
    if [ "$(id -u)" -eq 0 ]; then
        apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq lighttpd >&2
    else
        sudo apt-get update -qq && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq lighttpd >&2
    fi
fi
lighttpd=$(command -v lighttpd)

front=
if [ -n "$site" ]; then
    [ -f "$site/index.html" ] || { echo "$0: $site holds no site (no index.html)" >&2; exit 1; }
    site=$(cd "$site" && pwd)
    plain --site "$site"
elif [ -z "$build" ] && [ -n "$installed_front" ]; then
    front=$installed_front
else
    if [ -z "$build" ]; then
        build=$here/build/default
        if [ ! -x "$build/web/darvaze" ]; then
            (cd "$here" && cmake --preset default >&2 && cmake --build --preset default -j2 --target darvaze >&2)
        fi
    fi
    build=$(cd "$build" && pwd)
    front=$build/web/darvaze
fi
if [ -z "$site" ]; then
    [ -x "$front" ] || { echo "$0: $front is missing" >&2; exit 1; }
    plain program "$front"
fi

made_state=
if [ -z "$state" ]; then
    state=$(mktemp -d "${TMPDIR:-/tmp}/darvaze-serve.XXXXXX")
    made_state=1
fi
mkdir -p "$state"
state=$(cd "$state" && pwd)
plain --state "$state"

# The front at the path its links name, and the lookup's configuration:
# the sections in search order, and a decompressor for each kind of page.
mkdir -p "$state/htdocs/cgi-bin/man" "$state/tmp" "$state/cache"
chmod 700 "$state/cache"
# (A static site needs no front.)
[ -z "$front" ] || ln -sf "$front" "$state/htdocs/cgi-bin/man/darvaze"
sections='1;8;2;3;4;5;6;7;9;n;l'
cat > "$state/tovik.conf" <<CONF
NROFF nroff -mandoc
MANSECT $sections
.gz gzip -dc
.bz2 bzip2 -dc
.xz xz -dc
.zst zstd -dcq
.Z gzip -dc
CONF

# The time bound, and the caller's sanitizer settings, reach the front and
# the programs it runs.
passed_on=
if [ -n "$timeout" ]; then
    passed_on=", \"DARVAZE_TIMEOUT\" => \"$timeout\""
fi
if [ -n "$page_cache" ]; then
    passed_on="$passed_on, \"DARVAZE_PAGE_CACHE\" => \"$page_cache\""
fi
for name in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS SOURCE_DATE_EPOCH; do
    eval "value=\${$name-}"
    if [ -n "$value" ]; then
        plain "$name" "$value"
        passed_on="$passed_on, \"$name\" => \"$value\""
    fi
done

server=
stop() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
        server=
    fi
}
finish() {
    stop
    if [ -n "$made_state" ]; then
        rm -rf "$state"
    fi
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

tries=0
while :; do
    if [ -n "$site" ]; then
        cat > "$state/lighttpd.conf" <<CONF
server.modules = ("mod_staticfile")
server.document-root = "$site"
server.bind = "127.0.0.1"
server.port = $port
server.errorlog = "$state/error.log"
index-file.names = ("index.html")
mimetype.assign = (".html" => "text/html; charset=utf-8", ".css" => "text/css; charset=utf-8",
                   ".json" => "application/json")
CONF
    else
    cat > "$state/lighttpd.conf" <<CONF
server.modules = ("mod_redirect", "mod_setenv", "mod_cgi")
server.document-root = "$state/htdocs"
server.bind = "127.0.0.1"
server.port = $port
server.errorlog = "$state/error.log"
server.max-request-size = 16
mimetype.assign = (".html" => "text/html; charset=utf-8", ".css" => "text/css; charset=utf-8")
url.redirect = ("^/\$" => "/cgi-bin/man/darvaze")
\$HTTP["url"] =~ "^/cgi-bin/man/" {
    cgi.assign = ("" => "")
}
setenv.add-environment = (
    "DARVAZE_MANPATH" => "$manpath",
    "DARVAZE_CONFIG" => "$state/tovik.conf",
    "DARVAZE_SECTIONS" => "$sections",
    "DARVAZE_PROGRAM" => "/cgi-bin/man/darvaze",
    "TMPDIR" => "$state/tmp",
    "DARVAZE_CACHE" => "$state/cache"$passed_on
)
CONF
    fi
    : > "$state/error.log"
    "$lighttpd" -D -f "$state/lighttpd.conf" >> "$state/error.log" 2>&1 &
    server=$!
    # Up when the log says so; a server that ended did not get the port.
    waited=0
    while kill -0 "$server" 2>/dev/null && ! grep -q 'server started' "$state/error.log"; do
        waited=$((waited + 1))
        [ $waited -lt 100 ] || break
        sleep 0.1
    done
    if kill -0 "$server" 2>/dev/null && grep -q 'server started' "$state/error.log"; then
        break
    fi
    stop
    tries=$((tries + 1))
    if [ $tries -ge 20 ]; then
        echo "$0: the server did not start; its log:" >&2
        cat "$state/error.log" >&2
        exit 1
    fi
    port=$((port + 1))
done

# Whoever reads this may have gone away; the server stays up all the same.
if [ -n "$site" ]; then
    echo "Serving the site $site at http://127.0.0.1:$port/" || true
else
    echo "Serving $manpath at http://127.0.0.1:$port/cgi-bin/man/darvaze" || true
fi
echo "(server files in $state; interrupt to stop)" || true
wait "$server" || true
server=
