#!/bin/sh
# Every benchmark figure in one table: the DOS programs in the emulator
# (size, memory kept under the game, cost per request) and the
# translation on the host (time and instructions per poll). Then the
# serial link (latency into DOS, through a stop and an overload, on
# DOSBox Staging too),
# zavilink on a serial port (the line's capacity, window, frame rate,
# latency at each rate), the frame check on a noisy line, the
# replay tool on a long trace (time, memory, chart size), and zavilink
# built for Windows under Wine beside the Linux build (pose to frame, the
# programs' sizes), and the browser page (its size, load to live view,
# input to changed view, poses a second reaching the stand-in driver).
# usage: scripts/bench.sh [BUILD_DIR [WIN_BUILD_DIR]]
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
WIN_BUILD_DIR=${2:-$BUILD_DIR-win}
mkdir -p "$BUILD_DIR/bench"
echo "== Translation on the host"
BUILD_DIR=$BUILD_DIR scripts/bench-translate.sh | tee "$BUILD_DIR/bench/translate.txt"
echo
echo "== Both programs"
python3 scripts/bench.py "$BUILD_DIR" 36 "$BUILD_DIR/bench/translate.txt"
echo
echo "== Memory for the game, per DOS"
python3 scripts/bench-memory.py "$BUILD_DIR"
echo
echo "== The serial link"
python3 scripts/bench-link.py "$BUILD_DIR"
echo
echo "== zavilink on a serial port"
python3 scripts/bench-serial.py "$BUILD_DIR"
echo
echo "== The frame check on a noisy line"
"$BUILD_DIR/tests/frame_noise" --table 1000000
echo
echo "== The replay tool on a long trace"
python3 scripts/bench-zavitune.py "$BUILD_DIR"
echo
echo "== zavilink for Windows, under Wine"
python3 scripts/bench-winlink.py "$BUILD_DIR" "$WIN_BUILD_DIR"
echo
echo "== The browser page"
node scripts/bench-web.mjs "$BUILD_DIR"
