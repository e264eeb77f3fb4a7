#!/bin/sh
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs every test, installing the Debian packages the tests need.
set -eu
cd "$(dirname "$0")/.."

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        env DEBIAN_FRONTEND=noninteractive "$@"
    else
        sudo DEBIAN_FRONTEND=noninteractive "$@"
    fi
}

# The web front's end-to-end tests need a web server (lighttpd), an HTTP
# client (curl), lynx and script(1) (bsdutils) for the text browser; the
# browser's tests read pages compressed with xz and zstd as well.
need=""
for pair in python3:python3 nroff:groff bzip2:bzip2 gzip:gzip xz:xz-utils zstd:zstd cmp:diffutils grep:grep \
            iconv:libc-bin lighttpd:lighttpd curl:curl lynx:lynx script:bsdutils; do
    command -v "${pair%%:*}" >/dev/null 2>&1 || need="$need ${pair#*:}"
done
# The web front reads gzip-compressed pages with zlib and keeps its index
# of the manual in SQLite; the browser reads pages of every compression it
# knows with zlib, libbz2, liblzma and libzstd; the tests are GoogleTest
# programs.
for pair in zlib.h:zlib1g-dev sqlite3.h:libsqlite3-dev bzlib.h:libbz2-dev lzma.h:liblzma-dev zstd.h:libzstd-dev \
    gtest/gtest.h:libgtest-dev; do
    [ -f "/usr/include/${pair%%:*}" ] || need="$need ${pair#*:}"
done
# The browser's tests run under Japanese locales, made below from the
# locales package's sources.
[ -f /usr/share/i18n/locales/ja_JP ] || need="$need locales"
# The Debian package is built with dpkg-deb, its dependencies found with
# dpkg-shlibdeps and its binaries stripped.
for pair in dpkg-deb:dpkg dpkg-shlibdeps:dpkg-dev strip:binutils; do
    command -v "${pair%%:*}" >/dev/null 2>&1 || need="$need ${pair#*:}"
done
# Headless Chromium is wanted but may not be installable everywhere; its
# one test is skipped then. mandoc gives the fidelity measure its column of
# a peer's figures, which is left out without it.
want=""
command -v chromium >/dev/null 2>&1 || want="chromium"
command -v mandoc >/dev/null 2>&1 || want="$want mandoc"
# lintian checks the Debian package; without it that check is skipped.
command -v lintian >/dev/null 2>&1 || want="$want lintian"
# The Windows build: Debian's mingw-w64 cross compiler, and Wine to run it.
command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || want="$want g++-mingw-w64-x86-64-posix"
# zlib for it, so that the browser built for Windows reads gzip pages itself.
[ -f /usr/x86_64-w64-mingw32/include/zlib.h ] || want="$want libz-mingw-w64-dev"
command -v wine >/dev/null 2>&1 || want="$want wine64"
if [ -n "$need$want" ]; then
    as_root apt-get update -qq
fi
if [ -n "$need" ]; then
    echo "installing:$need"
    as_root apt-get install -y -qq $need
fi
for extra in $want; do
    echo "installing: $extra"
    as_root apt-get install -y -qq "$extra" ||
        echo "$extra could not be installed: the tests that use it skip it"
done

# The locales that the browser's tests run under: Japanese in UTF-8 and in
# Shift_JIS (C and C.UTF-8 come with the C library).
have_locale() {
    locale -a 2>/dev/null | tr 'A-Z' 'a-z' | tr -d '-' | grep -qx "$1"
}
have_locale ja_jp.utf8 || as_root localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
have_locale ja_jp.sjis || as_root localedef --no-warnings=ascii -i ja_JP -f SHIFT_JIS ja_JP.SJIS

cmake --preset sanitize
cmake --build --preset sanitize -j"$(nproc)"
# Each fuzz target for a fixed time (clang, libFuzzer and the sanitizers,
# built in build/fuzz), before the tests so that their summary ends the run.
fuzz/run_fuzzers.sh --seconds 60
# The programs built for Windows and run under Wine, against this build.
if command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 && command -v wine >/dev/null 2>&1; then
    cmake --preset windows >/dev/null
    cmake --build --preset windows -j"$(nproc)"
    tests/windows/run_under_wine.sh build/windows build/sanitize
else
    echo "the Windows build and its tests under Wine are skipped: mingw-w64 or Wine could not be installed"
fi
ctest --preset sanitize -j"$(nproc)"
