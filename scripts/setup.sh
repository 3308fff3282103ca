#!/usr/bin/env bash
# Installs what the build and the tests need, when it is missing, from
# Debian's packages. Usage: scripts/setup.sh [test|bench|fuzz|windows|dist|web|format]...
# (windows: the Windows build's cross compiler; test and bench bring it
# too, and Wine to run the Windows programs; dist: what the release files
# are made with, which the tests of the release need as well; web: the
# browser page's emulator, which dist, test and bench need too, and test
# and bench the browser that drives the page; test and bench also build
# DOSBox Staging, see scripts/staging.sh.)
set -euo pipefail

packages=(cmake make g++ binutils libgtest-dev dosbox python3 scdoc)
# Standalone Asio (headers only) for zavilink's UDP and TCP.
packages+=(libasio-dev)
# SDL2's game controller API for zavilink's gamepad puck.
packages+=(libsdl2-dev)
# The release: git for the source tarball, dpkg-dev (dpkg-shlibdeps) and
# lintian for the Debian package, scdoc for its manual pages.
release=(git dpkg-dev lintian scdoc g++-mingw-w64-x86-64-posix)
# DOSBox Staging, the fourth DOS of the emulator tests and of the figures,
# is built from its source (scripts/staging.sh) with these.
staging=(git meson ninja-build pkg-config libsdl2-dev libsdl2-net-dev libopusfile-dev libspeexdsp-dev
         libpng-dev zlib1g-dev libasound2-dev libfluidsynth-dev libslirp-dev)
for what in "$@"; do
    case "$what" in
        # man reads the package's manual pages in its test; FreeDOS in qemu,
        # the third DOS of the emulator tests, and mtools for its disks.
        test) packages+=(clang libclang-rt-14-dev g++-mingw-w64-x86-64-posix wine64 "${release[@]}" man-db
                         qemu-system-x86 mtools "${staging[@]}") ;;
        windows) packages+=(g++-mingw-w64-x86-64-posix) ;;
        dist) packages+=("${release[@]}") ;;
        # GNU time for the replay tool's peak memory (a child of Python's
        # starts out with Python's own).
        bench) packages+=(libbenchmark-dev valgrind time g++-mingw-w64-x86-64-posix wine64 qemu-system-x86 mtools
                          "${staging[@]}") ;;
        fuzz) packages+=(clang libclang-rt-14-dev) ;;
        format) packages+=(clang-format) ;;
    esac
done

# The emulator tests also run on DOSBox-X, the npm package `emulators`
# under Node (tests/dos/dosboxx); the browser page runs that package's
# DOSBox (web/), and its test and figures drive Chromium with the npm
# package playwright-core (tests/web). Node and npm come from Debian when
# the commands are missing (a Node installed otherwise is used as it is),
# and so does Chromium unless one is on PATH or named in ZAVI_CHROMIUM.
dosboxx_wanted=0
web_wanted=0
browser_wanted=0
for what in "$@"; do
    case "$what" in
        test) dosboxx_wanted=1; web_wanted=1; browser_wanted=1 ;;
        bench) web_wanted=1; browser_wanted=1 ;;
        dist|web) web_wanted=1 ;;
    esac
done
if [ $((dosboxx_wanted + web_wanted)) -gt 0 ] && ! { command -v node && command -v npm; } >/dev/null; then
    packages+=(nodejs npm)
fi
if [ $browser_wanted -eq 1 ] && [ -z "${ZAVI_CHROMIUM:-}" ] && \
        ! { command -v chromium || command -v chromium-browser; } >/dev/null; then
    packages+=(chromium)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -ne 0 ]; then
    echo "Installing: ${missing[*]}"
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

root="$(cd "$(dirname "$0")/.." && pwd)"
# DOSBox Staging, built once into a cache outside the tree.
for what in "$@"; do
    case "$what" in
        test|bench) "$root/scripts/staging.sh" build >/dev/null; break ;;
    esac
done

# The npm packages: the versions pinned in each package-lock.json, fetched
# once; nothing is fetched while the tests run or the page is built.
npm_install() {  # FOLDER WHAT PACKAGE...
    local folder="$1" what="$2" package
    shift 2
    for package in "$@"; do
        if [ ! -f "$folder/node_modules/$package/package.json" ]; then
            echo "Installing $what (npm packages $*) into $folder/node_modules"
            (cd "$folder" && npm ci --no-audit --no-fund --loglevel=error)
            return
        fi
    done
}
if [ $dosboxx_wanted -eq 1 ]; then
    npm_install "$root/tests/dos/dosboxx" "DOSBox-X" emulators
fi
if [ $web_wanted -eq 1 ]; then
    npm_install "$root/web" "the browser page's DOSBox" emulators
fi
if [ $browser_wanted -eq 1 ]; then
    npm_install "$root/tests/web" "the browser page's test driver and accessibility checker" playwright-core axe-core
fi
