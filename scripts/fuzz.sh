#!/bin/sh
# Builds the fuzzers with clang (CMake's ZAVI_FUZZ build, fuzz/CMakeLists.txt)
# and runs them, one after the other, within the time given in total.
#
#   scripts/fuzz.sh SECONDS
#
# parse_fuzz: the INI reader and parser; trace_fuzz: the trace reader;
# start_fuzz: the start-up sequence (arguments, -launch, the game's command
# line); link_fuzz: zavilink's datagrams through to its frames, status line
# and live view. Everything goes to build-fuzz/ at the top of the tree: the
# build, the fuzzers, their seeds and the corpora they grow (seeds-NAME, corpus-NAME),
# a log each, and a crash file if one is found. Exits non-zero on a failed
# build, a crash or any sanitizer report.
set -eu

SECONDS_TO_RUN=${1:-60}
case $SECONDS_TO_RUN in
    ''|*[!0-9]*) echo "usage: $0 SECONDS" >&2; exit 2 ;;
esac

ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=$ROOT/build-fuzz
CXX=${FUZZ_CXX:-clang++}
CC=${FUZZ_CC:-clang}
JOBS=${JOBS:-$(nproc)}
mkdir -p "$OUT"

# CMake builds the fuzzers (fuzz/CMakeLists.txt) from the libraries the
# programs are made of, every one with libFuzzer's coverage, ASan and
# UBSan, at -O1 with debug information; fuzzers.txt names them, in the
# order they run.
cmake -S "$ROOT" -B "$OUT" -DZAVI_FUZZ=ON -DBUILD_TESTING=OFF \
    -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_C_COMPILER="$CC" \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" > "$OUT/configure.log" 2>&1 || {
    cat "$OUT/configure.log"; echo "fuzzers: configuring failed" >&2; exit 1; }
cmake --build "$OUT" -j "$JOBS" --target fuzzers > "$OUT/build.log" 2>&1 || {
    tail -n 60 "$OUT/build.log"; echo "fuzzers: the build failed (log: $OUT/build.log)" >&2; exit 1; }
FUZZERS=$(cat "$OUT/fuzzers.txt")
mkdir -p "$OUT/crashes"
for name in $FUZZERS; do mkdir -p "$OUT/seeds-$name" "$OUT/corpus-$name"; done

# A fuzzer's first byte picks the game profile among the rows of
# profiles.def (fuzz/fuzz_row.h): the row (byte - 'A') modulo the number
# of rows. profiles.txt lists the rows, each its name and its program in
# lower case (the name of its sample INI file).
rows=$(cat "$OUT/profiles.txt")
row_count=$(echo "$rows" | wc -l)
# Byte(NUMBER): that byte, as printf's octal escape.
Byte() { printf '\\%03o' "$1"; }
index=0
echo "$rows" | while read -r _name program; do
    # parse_fuzz: 'A' and what picks the row, then its sample file.
    { printf "$(Byte $((65 + index)))"; cat "$ROOT/$program.ini"; } > "$OUT/seeds-parse_fuzz/$program"
    # start_fuzz: 0x12 and what picks the row (the driver, COMSPEC; with two
    # rows 0x13 for the first, 0x12 for the second), then the sample file.
    { printf "$(Byte $((0x12 + (65 + index - 0x12) % row_count)))"; cat "$ROOT/$program.ini"; } \
        > "$OUT/seeds-start_fuzz/sample-$program"
    index=$((index + 1))
done
# trace_fuzz: the example traces.
cp "$ROOT"/examples/*.trc "$OUT/seeds-trace_fuzz/"
# start_fuzz: the selector (0x13: the driver, letters at the prompts,
# COMSPEC; 0x33 and 0x32 with the game's requests; each picks a profile
# too), then the INI file and the arguments, each behind a NUL byte.
printf '\023' > "$OUT/seeds-start_fuzz/plain"
printf '\063debug = 1\000-launch\000GAME.EXE\000/X\000y' > "$OUT/seeds-start_fuzz/launch"
printf '\062args = -f\000other.ini' > "$OUT/seeds-start_fuzz/other"
# link_fuzz: the selector (0x01: no scale, waiting for DOSBox; 0xA4:
# pitch inverted, scale 1.5, connected; each picks a profile too), then
# datagrams behind their length: poses of six little-endian doubles
# (x, y, z, yaw 12.5, pitch -30, roll 90) and a datagram of another size.
pose='\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000'
pose="$pose"'\000\000\000\000\000\000\051\100\000\000\000\000\000\000\076\300\000\000\000\000\000\200\126\100'
printf "\001\060$pose" > "$OUT/seeds-link_fuzz/pose"
printf "\244\003abc\060$pose\060$pose" > "$OUT/seeds-link_fuzz/stray"

# The time is shared out: each fuzzer gets its part, the first the rest
# of the division; none runs for less than a second.
count=0
for name in $FUZZERS; do count=$((count + 1)); done
share=$((SECONDS_TO_RUN / count))
first=$((SECONDS_TO_RUN - share * (count - 1)))
[ "$share" -ge 1 ] || share=1
[ "$first" -ge 1 ] || first=1

# The fuzzers' progress lines go to their logs; the summary, and on a
# failure the end of the log with the report, go to the terminal.
cd "$OUT"
seconds=$first
for name in $FUZZERS; do
    dict=-dict="$OUT/$name.dict"
    log=$OUT/$name.log
    echo "$name: fuzzing for $seconds s (log: $log)"
    status=0
    "./$name" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 "$dict" \
        -artifact_prefix="$OUT/crashes/$name-" \
        "$OUT/corpus-$name" "$OUT/seeds-$name" > "$log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        tail -n 60 "$log"
        echo "$name: fuzzing failed (status $status)"
        exit "$status"
    fi
    grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$log" || true
    seconds=$share
done
echo "fuzzing: no crash and no sanitizer report"
