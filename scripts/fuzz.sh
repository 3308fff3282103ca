#!/bin/sh
# Builds the fuzzers with clang and runs them, one after the other, within
# the time given in total.
#
#   scripts/fuzz.sh SECONDS
#
# parse_fuzz: the INI reader and parser; trace_fuzz: the trace reader;
# start_fuzz: the start-up sequence (arguments, -launch, the game's command
# line); link_fuzz: zavilink's datagrams through to its frames, status line
# and live view. Everything goes to build-fuzz/ at the top of the tree: the
# fuzzers, their seeds and the corpora they grow (seeds-NAME, corpus-NAME),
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
FUZZERS="parse_fuzz trace_fuzz start_fuzz link_fuzz"
mkdir -p "$OUT/crashes"
# The version header the build makes, for the sources that print it.
cmake -DVERSION_DIR="$OUT/generated" -P "$ROOT/cmake/version.cmake"
for name in $FUZZERS; do mkdir -p "$OUT/seeds-$name" "$OUT/corpus-$name"; done

CORE="bridge.cpp bridge_input.cpp bridge_vector.cpp bridge_start.cpp console.cpp
      keys.cpp parseini.cpp text.cpp textfile.cpp zaviregs.cpp profiles.cpp"
HOST="host_child.cpp host_console.cpp host_driver.cpp host_files.cpp host_keys.cpp
      host_system.cpp host_vectors.cpp bridge_run.cpp"
LINK="cli.cpp show.cpp gamepad.cpp gamepad_sdl.cpp link.cpp link_intake.cpp link_senders.cpp link_connect.cpp
      link_pace.cpp link_report.cpp line.cpp line_tcp.cpp line_serial.cpp status.cpp output.cpp
      pose.cpp"
SOURCES="$ROOT/src/trace/trace.cpp"
for f in $CORE; do SOURCES="$SOURCES $ROOT/src/core/$f"; done
for f in $HOST; do SOURCES="$SOURCES $ROOT/src/standins/$f"; done
# link_fuzz also takes zavilink's own code: the frame codec, Asio's
# headers, SDL2 (for the gamepad's part of the status line).
LINK_SOURCES="$ROOT/src/link/zaviframe.cpp"
for f in $LINK; do LINK_SOURCES="$LINK_SOURCES $ROOT/tools/zavilink/$f"; done
LINK_LIBS="$(sdl2-config --libs) -lpthread"
SOURCES="$SOURCES $ROOT/src/os/hostos_shared.cpp $ROOT/src/os/hostos_posix.cpp"

# Every source is compiled once, all side by side; then each fuzzer is
# linked from the objects it needs.
FLAGS="-std=c++17 -g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined
       -fno-sanitize-recover=all -DASIO_STANDALONE -DASIO_NO_DEPRECATED
       -I$ROOT/src/core -I$ROOT/src/standins -I$ROOT/src/os -I$ROOT/src/trace -I$ROOT/src/link
       -I$ROOT/tools/zavilink -I$OUT/generated
       $(sdl2-config --cflags)"
mkdir -p "$OUT/obj"
Object() { echo "$OUT/obj/$(basename "$1" .cpp).o"; }
Objects() { for f in "$@"; do Object "$f"; done; }
pids=
for f in $SOURCES $LINK_SOURCES; do
    # shellcheck disable=SC2086
    "$CXX" $FLAGS -c "$f" -o "$(Object "$f")" &
    pids="$pids $!"
done
for name in $FUZZERS; do
    # shellcheck disable=SC2086
    "$CXX" $FLAGS -c "$ROOT/fuzz/$name.cpp" -o "$(Object "$name")" &
    pids="$pids $!"
done
for pid in $pids; do wait "$pid"; done
pids=
for name in $FUZZERS; do
    extra= libs=
    if [ "$name" = link_fuzz ]; then extra=$(Objects $LINK_SOURCES) libs=$LINK_LIBS; fi
    # shellcheck disable=SC2046,SC2086
    "$CXX" $FLAGS $(Objects $SOURCES) $extra "$(Object "$name")" $libs -o "$OUT/$name" &
    pids="$pids $!"
done
for pid in $pids; do wait "$pid"; done

# parse_fuzz: the first byte picks the profile, 'A' (odd) or 'B' (even).
{ printf 'A'; cat "$ROOT/zavifenn.ini"; } > "$OUT/seeds-parse_fuzz/zavifenn"
{ printf 'B'; cat "$ROOT/haskzavi.ini"; } > "$OUT/seeds-parse_fuzz/haskzavi"
# trace_fuzz: the example traces.
cp "$ROOT"/examples/*.trc "$OUT/seeds-trace_fuzz/"
# start_fuzz: the selector (0x13: profile A, the driver, letters at the
# prompts, COMSPEC; 0x33 and 0x32 with the game's requests, 0x32 for
# profile B), then the INI file and the arguments, each behind a NUL byte.
printf '\023' > "$OUT/seeds-start_fuzz/plain"
{ printf '\023'; cat "$ROOT/zavifenn.ini"; } > "$OUT/seeds-start_fuzz/sample"
printf '\063debug = 1\000-launch\000GAME.EXE\000/X\000y' > "$OUT/seeds-start_fuzz/launch"
printf '\062args = -f\000other.ini' > "$OUT/seeds-start_fuzz/other"
# link_fuzz: the selector (0x01: profile A, no scale, waiting for DOSBox;
# 0xA4: profile B, pitch inverted, scale 1.5, connected), then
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
    dict=-dict="$ROOT/fuzz/$name.dict"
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
