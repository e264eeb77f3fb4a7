#!/bin/sh
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs every test, installing the Debian packages the tests need.
set -eu
cd "$(dirname "$0")/.."

need=""
for pair in nroff:groff bzip2:bzip2 gzip:gzip cmp:diffutils grep:grep iconv:libc-bin; do
    command -v "${pair%%:*}" >/dev/null 2>&1 || need="$need ${pair#*:}"
done
if [ -n "$need" ]; then
    echo "installing:$need"
    if [ "$(id -u)" -eq 0 ]; then
        apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $need
    else
        sudo apt-get update -qq && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $need
    fi
fi

cmake --preset sanitize
cmake --build --preset sanitize -j"$(nproc)"
ctest --preset sanitize -j"$(nproc)"
