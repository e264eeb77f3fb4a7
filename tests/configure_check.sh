#!/bin/sh
# Configures the project as on a machine without GoogleTest, zlib and
# SQLite: the configuration succeeds, says that the tests and the web
# front are left out, and offers the two programs (and no test).
#
#   tests/configure_check.sh SOURCE_DIR
set -eu
source_dir=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/configure-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
if ! cmake -S "$source_dir" -B "$work/build" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_ZLIB=ON \
        -DCMAKE_DISABLE_FIND_PACKAGE_SQLite3=ON >"$work/log" 2>&1; then
    echo "the configuration failed without GoogleTest, zlib and SQLite:" >&2
    cat "$work/log" >&2
    exit 1
fi
for word in "GoogleTest not found: the tests are not configured" "zlib not found: the web front is not configured" \
    "SQLite not found: the web front is not configured"; do
    grep -q "$word" "$work/log" || {
        echo "no word \"$word\":" >&2
        cat "$work/log" >&2
        exit 1
    }
done
cmake --build "$work/build" --target help >"$work/targets"
for target in parvane tovik; do
    grep -q "^\.\.\. $target\$" "$work/targets" || { echo "no target $target" >&2; exit 1; }
done
if grep -q "_test\$" "$work/targets"; then
    echo "test programs configured without GoogleTest:" >&2
    grep "_test\$" "$work/targets" >&2
    exit 1
fi
if grep -q "darvaze" "$work/targets"; then
    echo "the web front configured without zlib and SQLite" >&2
    exit 1
fi
echo "configured without GoogleTest, zlib and SQLite: parvane and tovik, no tests, no web front"
