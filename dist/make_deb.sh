#!/bin/sh
# Builds the Debian package: an optimised build with Debian's compiler
# flags, installed with cmake --install into a staging tree under /usr and
# /etc, laid out as Debian's policy asks (binaries stripped, manual pages
# and the changelog compressed with gzip -9n, the copyright file, the
# files of /etc as configuration files, the dependencies on shared
# libraries as dpkg-shlibdeps finds them), and packed with dpkg-deb.
# Prints the path of the package.
#
#   dist/make_deb.sh [--build DIR] [--out DIR] [--jobs N]
#
#   --build DIR  the build directory (build/package)
#   --out DIR    where the package is written (build)
#   --jobs N     compilations at once (one per core)
#
# The programs are linked against the shared C library (and zlib for the
# front), with the C++ runtime linked in: a package must not ship
# statically linked programs, which would miss the security updates of the
# C library, while the C++ runtime's dynamic relocations are most of a
# start-up that a CGI program pays on every request.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build/package
out=$here/build
jobs=$(nproc 2>/dev/null || echo 2)
while [ $# -gt 0 ]; do
    case $1 in
    --build) build=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    *) echo "usage: $0 [--build DIR] [--out DIR] [--jobs N]" >&2; exit 2 ;;
    esac
done
# Absolute, because the shared-library lookup runs in a directory of its own.
mkdir -p "$build" "$out"
build=$(cd "$build" && pwd)
out=$(cd "$out" && pwd)

for tool in cmake dpkg-deb dpkg-shlibdeps dpkg-buildflags dpkg-architecture strip gzip; do
    command -v "$tool" >/dev/null 2>&1 ||
        { echo "$0: $tool is missing (Debian's cmake, dpkg-dev, binutils, gzip)" >&2; exit 1; }
done

package=manual-pages
# The package's version is tovik's, and the changelog's newest entry must
# name it.
version=$(sed -n 's/.*version_string = "\([^"]*\)".*/\1/p' "$here/browser/options.h")
changelog_version=$(sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p' "$here/dist/debian/changelog")
if [ -z "$version" ] || [ "$version" != "$changelog_version" ]; then
    echo "$0: tovik's version ($version) and the changelog's ($changelog_version) differ" >&2
    exit 1
fi
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
# Files in the package carry the time of the last commit, not the build's.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$here" log -1 --format=%ct 2>/dev/null || date +%s)
    export SOURCE_DATE_EPOCH
fi

# ---- building and installing ----------------------------------------------

# Every hardening of Debian's build flags, immediate binding included: the
# front is run by a web server for a stranger's request.
DEB_BUILD_MAINT_OPTIONS=hardening=+all
export DEB_BUILD_MAINT_OPTIONS
cppflags=$(cd "$here" && dpkg-buildflags --get CPPFLAGS)
cxxflags=$(cd "$here" && dpkg-buildflags --get CXXFLAGS)
ldflags=$(cd "$here" && dpkg-buildflags --get LDFLAGS)
# MANPAGES_CAN_LINK_STATIC given as OFF skips the check that would link
# parvane and tovik wholly statically.  The manpath link goes to a
# directory of its own: /usr/bin/manpath belongs to man-db.
cmake -S "$here" -B "$build" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_CXX_FLAGS="$cppflags $cxxflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags -static-libstdc++ -static-libgcc" \
    -DMANPAGES_CAN_LINK_STATIC=OFF \
    -DMANPAGES_TESTS=OFF \
    -DMANPAGES_FUZZ=OFF \
    -DMANPAGES_SANITIZE=OFF \
    -DMANPAGES_BROWSER=ON \
    -DMANPAGES_RUN_INSTALLED=ON \
    -DMANPAGES_INSTALL_MANPATH_LINK=libexec/tovik >&2
cmake --build "$build" -j"$jobs" --target parvane tovik darvaze darvaze-static >&2

stage=$build/stage
rm -rf "$stage"
DESTDIR=$stage cmake --install "$build" >&2
doc=$stage/usr/share/doc/$package
mkdir -p "$doc"
cp "$here/dist/debian/copyright" "$doc/copyright"
gzip -9n -c "$here/dist/debian/changelog" >"$doc/changelog.gz"

# ---- Debian's layout --------------------------------------------------------

# Binaries without symbols or the compiler's notes.
elves=$(find "$stage" -type f -perm -u+x -exec sh -c 'head -c4 "$1" | grep -q "ELF"' sh {} \; -print | sort)
for file in $elves; do
    strip --strip-unneeded --remove-section=.comment --remove-section=.note "$file"
done

# Manual pages compressed; their links point at the compressed pages.
find "$stage/usr/share/man" -type f ! -name '*.gz' -exec gzip -9n {} +
find "$stage/usr/share/man" -type l ! -name '*.gz' | while read -r link; do
    target=$(readlink "$link")
    rm "$link"
    ln -s "$target.gz" "$link.gz"
done

find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod go-w {} +

# ---- control files ----------------------------------------------------------

mkdir -p "$stage/DEBIAN"
(cd "$stage" && find etc -type f | sort | sed 's|^|/|') >"$stage/DEBIAN/conffiles"

# dpkg-shlibdeps reads the source package's control file from debian/.
shlibs_dir=$build/shlibs
rm -rf "$shlibs_dir"
mkdir -p "$shlibs_dir/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$package" "$package" >"$shlibs_dir/debian/control"
shlibs=$(cd "$shlibs_dir" && dpkg-shlibdeps -O $elves | sed -n 's/^shlibs:Depends=//p')
[ -n "$shlibs" ] || { echo "$0: dpkg-shlibdeps found no shared library" >&2; exit 1; }

installed_size=$(du -sk --apparent-size "$stage/usr" "$stage/etc" | awk '{ n += $1 } END { print n }')
# gzip is essential (always there); it is named with the version that
# the oldest supported release has.
cat >"$stage/DEBIAN/control" <<CONTROL
Package: $package
Version: $version
Architecture: $arch
Maintainer: Manual-page package developers <developers@manual-pages.example.org>
Installed-Size: $installed_size
Depends: $shlibs, groff-base, bzip2, gzip (>= 1.6), less | pager
Suggests: lighttpd, man-db, xz-utils, zstd
Section: doc
Priority: optional
Description: manual-page browser, HTML converter and web front
 Three programs for the Unix manual:
 .
  * tovik finds manual pages by name and section along a manual path,
    formats them with nroff, keeps formatted cat pages and shows them
    through a pager;
  * parvane converts a troff manual page (man or mdoc macros, tbl
    tables) into one HTML document, as a CGI program;
  * darvaze serves a manual tree on the web through lighttpd or any
    server that runs CGI programs, with a search box, section indexes
    and a keyword search, and exports it as a static site.
 .
 A configuration of the web front for lighttpd is installed, not enabled.
CONTROL

(cd "$stage" && find usr etc -type f | sort | xargs md5sum) >"$stage/DEBIAN/md5sums"
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/conffiles" "$stage/DEBIAN/md5sums"

# The web front's cache directory, which the lighttpd configuration
# names: the web server's user owns it, and no one else may write to it
# (the front refuses it otherwise). Not a file of the package: purged, it
# goes.
cat >"$stage/DEBIAN/postinst" <<'POSTINST'
#!/bin/sh
set -e
if [ "$1" = configure ] && getent passwd www-data >/dev/null; then
    install -d -o www-data -g www-data -m 0700 /var/cache/darvaze
fi
exit 0
POSTINST
cat >"$stage/DEBIAN/postrm" <<'POSTRM'
#!/bin/sh
set -e
if [ "$1" = purge ]; then
    rm -rf /var/cache/darvaze
fi
exit 0
POSTRM
chmod 0755 "$stage/DEBIAN/postinst" "$stage/DEBIAN/postrm"

mkdir -p "$out"
deb=$(cd "$out" && pwd)/${package}_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >&2
echo "$deb"
