#!/bin/sh
# Writes a manual tree as a static site: every page as HTML with relative
# links, the contents, the section indexes, the stylesheet, and the keyword
# index with its search page. Converts on every core; prints the time and
# the peak memory. web/serve.sh --site OUTDIR serves the result.
#
#   web/export.sh [--manpath DIRS] [--jobs N] [--build DIR] OUTDIR
#
#   --manpath DIRS the manual tree(s), separated by ";" (/usr/share/man)
#   --jobs N       worker processes at once (one per core)
#   --build DIR    a build directory holding web/darvaze-static, which
#                  converts the pages itself (build/default, built with
#                  the default preset when it is missing)
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
manpath=/usr/share/man
jobs=
build=
out=
while [ $# -gt 0 ]; do
    case $1 in
    --manpath) manpath=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    -*) echo "usage: $0 [--manpath DIRS] [--jobs N] [--build DIR] OUTDIR" >&2; exit 2 ;;
    *) out=$1; shift ;;
    esac
done
[ -n "$out" ] || { echo "usage: $0 [--manpath DIRS] [--jobs N] [--build DIR] OUTDIR" >&2; exit 2; }

if [ -z "$build" ]; then
    build=$here/build/default
    if [ ! -x "$build/web/darvaze-static" ]; then
        (cd "$here" && cmake --preset default >&2 &&
            cmake --build --preset default -j"$(nproc)" --target darvaze-static >&2)
    fi
fi
set -- --manpath "$manpath"
[ -z "$jobs" ] || set -- "$@" --jobs "$jobs"
exec "$build/web/darvaze-static" "$@" "$out"
