#!/bin/sh
# The benchmark: builds parvane and tovik optimised (in build/bench), installs
# what it compares against and measures with when missing (Debian's mandoc,
# groff and valgrind), and runs bench/bench.py over a corpus taken from
# /usr/share/man.  --quick uses about 200 pages instead of about 1300;
# --lookups-only times only the browser's lookups.  --browser times only
# tovik beside man-db's man (bench/tovik_bench.py: time to a formatted page,
# -K over section 7), installing man-db for the benchmark when it is missing.
# --web measures the index of the tree (its build, size and full-text
# queries), the web front through lighttpd (wrk for the load) and the
# static export of the whole tree with its link check instead
# (bench/web_bench.py; the options after --web go to it).
#
#   bench/run.sh [--quick] [--skip-instructions] [--lookups-only] [--keep]
#                [--build-dir DIR]
#   bench/run.sh --browser [--build-dir DIR]
#   bench/run.sh --web [--skip-index] [--skip-front] [--skip-site] [--runs N] [--seconds S]
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)
build_dir=$top/build/bench
pass=
browser=
web=
while [ $# -gt 0 ]; do
    case $1 in
    --build-dir) build_dir=$2; shift 2 ;;
    --browser) browser=1; shift ;;
    --web) web=1; shift ;;
    -h|--help) sed -n '2,17p' "$0"; exit 0 ;;
    *) pass="$pass $1"; shift ;;
    esac
done

need=
if [ -n "$browser" ]; then
    # man-db is only what tovik is measured against, never part of it.
    command -v man >/dev/null 2>&1 && man --version 2>/dev/null | grep -q '^man ' || need="$need man-db"
    command -v nroff >/dev/null 2>&1 || need="$need groff-base"
else
    if [ -n "$web" ]; then
        command -v wrk >/dev/null 2>&1 || need="$need wrk"
        command -v lighttpd >/dev/null 2>&1 || need="$need lighttpd"
    fi
    command -v mandoc >/dev/null 2>&1 || need="$need mandoc"
    command -v post-grohtml >/dev/null 2>&1 || need="$need groff"
    command -v valgrind >/dev/null 2>&1 || need="$need valgrind"
fi
if [ -n "$need" ]; then
    echo "installing:$need"
    sudo=
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $need
fi

cmake -S "$top" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DMANPAGES_TESTS=OFF >/dev/null
if [ -n "$browser" ]; then
    cmake --build "$build_dir" -j"$(nproc)" --target tovik >/dev/null
    exec python3 "$top/bench/tovik_bench.py" --tovik "$build_dir/browser/tovik"
fi
if [ -n "$web" ]; then
    cmake --build "$build_dir" -j"$(nproc)" --target parvane tovik darvaze darvaze-static bench_launch >/dev/null
    # shellcheck disable=SC2086
    exec python3 "$top/bench/web_bench.py" --build "$build_dir" --serve "$top/web/serve.sh" \
        --launch "$build_dir/bench/bench_launch" $pass
fi
cmake --build "$build_dir" -j"$(nproc)" --target parvane tovik bench_launch bench_list >/dev/null

# shellcheck disable=SC2086
exec python3 "$top/bench/bench.py" --launch "$build_dir/bench/bench_launch" \
    --list "$build_dir/bench/bench_list" \
    --parvane "$build_dir/converter/parvane" \
    --tovik "$build_dir/browser/tovik" $pass
