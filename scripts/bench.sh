#!/bin/sh
# Every benchmark figure: the DOS programs in the emulator, then the
# translation on the host. usage: scripts/bench.sh [BUILD_DIR]
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
echo "== DOS programs (DOSBox)"
python3 scripts/bench.py "$BUILD_DIR"
echo
BUILD_DIR=$BUILD_DIR scripts/bench-translate.sh
