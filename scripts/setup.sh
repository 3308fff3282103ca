#!/usr/bin/env bash
# Installs what the build and the tests need, when it is missing, from
# Debian's packages. Usage: scripts/setup.sh [test|bench|fuzz]...
set -euo pipefail

packages=(cmake make g++ binutils libgtest-dev dosbox python3)
# Standalone Asio (headers only) for zavilink's UDP and TCP.
packages+=(libasio-dev)
# SDL2's game controller API for zavilink's gamepad puck.
packages+=(libsdl2-dev)
for what in "$@"; do
    case "$what" in
        test) packages+=(clang libclang-rt-14-dev) ;;
        bench) packages+=(libbenchmark-dev valgrind) ;;
        fuzz) packages+=(clang libclang-rt-14-dev) ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
