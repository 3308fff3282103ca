#!/usr/bin/env bash
# DOSBox Staging for the emulator tests and the figures, built from the
# source tarballs in tests/dos/staging (Staging and the iir1 filter library
# it links, which Debian 12 packages neither of) into a cache outside the
# tree, one folder per hash of those inputs and of this script: built once,
# reused while they stay as they are.
#
# usage: scripts/staging.sh path    the emulator's path (built or not)
#        scripts/staging.sh build   builds it unless it is there; prints the path
#
# scripts/setup.sh installs the Debian packages the build needs and runs
# it for test and bench. ZAVI_CACHE names another cache folder (default
# ~/.cache/zavi).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
sources="$root/tests/dos/staging"
staging_tarball="$sources/dosbox-staging-0.82.2.tar.xz"
iir_tarball="$sources/iir1-1.9.3.tar.xz"
cache="${ZAVI_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zavi}"
hash="$(cat "$staging_tarball" "$iir_tarball" "$0" | sha256sum | cut -c1-16)"
folder="$cache/staging-$hash"
binary="$folder/dosbox"

case "${1:-}" in
    path) echo "$binary"; exit 0 ;;
    build) ;;
    *) echo "usage: $0 path|build" >&2; exit 2 ;;
esac
if [ -x "$binary" ]; then
    echo "$binary"
    exit 0
fi

jobs="${JOBS:-$(nproc)}"
mkdir -p "$cache"
work="$(mktemp -d "$cache/staging-build.XXXXXX")"
trap 'rm -rf "$work"' EXIT
echo "Building DOSBox Staging into $folder (once; about a minute)" >&2
log="$work/build.log"
if ! (
    set -e
    cd "$work"
    tar xJf "$iir_tarball"
    tar xJf "$staging_tarball"
    # iir1 static, in a prefix of its own: Staging then links it into the
    # binary, which needs no library outside Debian's.
    prefix="$work/iir"
    libdir="$prefix/lib"
    cmake -S iir1-1.9.3 -B iir-build -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_INSTALL_LIBDIR=lib
    cmake --build iir-build -j "$jobs"
    cmake --install iir-build
    mkdir -p "$work/iir-shared"
    mv "$libdir"/libiir.so* "$work/iir-shared/"
    cp "$libdir/libiir_static.a" "$libdir/libiir.a"
    # Staging's Meson asks git for the version.
    cd dosbox-staging-0.82.2
    git init -q
    git add -A
    git -c user.name=build -c user.email=build@localhost commit -qm source
    PKG_CONFIG_PATH="$libdir/pkgconfig" meson setup --wrap-mode=nodownload -Dbuildtype=release \
        -Duse_zlib_ng=false -Duse_mt32emu=false -Dunit_tests=disabled build
    meson compile -C build -j "$jobs"
    build/dosbox --version | grep -q "dosbox-staging, version 0.82.2"
) >"$log" 2>&1; then
    tail -40 "$log" >&2
    echo "staging.sh: the build of DOSBox Staging failed (the end of its log is above)" >&2
    exit 1
fi
# Into place in one rename, so that a run elsewhere never finds half a
# folder; one built meanwhile by another run is as good.
mkdir "$work/done"
cp "$work/dosbox-staging-0.82.2/build/dosbox" "$work/done/dosbox"
cp -r "$work/dosbox-staging-0.82.2/build/resources" "$work/done/resources" 2>/dev/null || true
mv -T "$work/done" "$folder" 2>/dev/null || [ -x "$binary" ]
echo "$binary"
