#!/bin/sh
# Builds the fuzz targets with clang, libFuzzer and the sanitizers, and runs
# each of them for a fixed time, starting from the seeds (and from what
# earlier runs in the same work directory kept).  Fails when a target
# reports a crash, a hang, a leak or a sanitizer error; the input that did
# it is left in the work directory's artifacts/.
#
#   fuzz/run_fuzzers.sh [--seconds N] [--build-dir DIR] [--work-dir DIR] [target ...]
#
# Targets: converter, config, glob (all three by default).  Defaults:
# 60 seconds each, build/fuzz, and build/fuzz/work.
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)

seconds=60
build_dir=$top/build/fuzz
work_dir=
while [ $# -gt 0 ]; do
    case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --build-dir) build_dir=$2; shift 2 ;;
    --work-dir) work_dir=$2; shift 2 ;;
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) break ;;
    esac
done
[ -n "$work_dir" ] || work_dir=$build_dir/work
targets=${*:-converter config glob}

# clang and the libFuzzer runtime come from Debian's packages.
fuzzer_runtime() {
    ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1
}
if ! command -v clang++ >/dev/null 2>&1 || ! fuzzer_runtime; then
    echo "installing: clang libclang-rt-dev"
    sudo=
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang libclang-rt-dev
fi

CXX=clang++ cmake -S "$top" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMANPAGES_FUZZ=ON -DMANPAGES_SANITIZE=ON -DMANPAGES_TESTS=OFF >/dev/null
cmake --build "$build_dir" -j"$(nproc)" --target converter_fuzz config_fuzz glob_fuzz

mkdir -p "$work_dir/seeds/converter" "$work_dir/artifacts"
python3 "$top/fuzz/make_seeds.py" "$work_dir/seeds/converter"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=
for target in $targets; do
    corpus=$work_dir/corpus/$target
    mkdir -p "$corpus"
    seeds=$top/fuzz/seeds/$target
    [ "$target" = converter ] && seeds=$work_dir/seeds/converter
    log=$work_dir/$target.log
    echo "== $target: $seconds s"
    set -- "$corpus"
    for dir in "$seeds" "$top/fuzz/regressions/$target"; do
        [ -d "$dir" ] && set -- "$@" "$dir"
    done
    status=0
    # The engine ends itself after the given time; the outer limit is for a
    # run that hangs all the same.
    timeout -k 10 $((seconds + 300)) "$build_dir/fuzz/${target}_fuzz" \
        -dict="$top/fuzz/$target.dict" -max_len=16384 -timeout=20 -rss_limit_mb=4096 \
        -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$work_dir/artifacts/$target-" "$@" >"$log" 2>&1 || status=$?
    grep -E '^#[0-9]+[[:space:]]+DONE|^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$log" || true
    if [ "$status" -ne 0 ]; then
        echo "$target: FAILED (status $status); the end of $log:"
        tail -n 60 "$log"
        failed="$failed $target"
    fi
done
if [ -n "$failed" ]; then
    echo "fuzz targets that found faults:$failed (inputs in $work_dir/artifacts)"
    exit 1
fi
echo "fuzz targets ran clean: $targets"
