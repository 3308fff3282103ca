#!/bin/sh
# Builds the INI parser fuzzer with clang and runs it.
#
#   scripts/fuzz.sh SECONDS
#
# Everything goes to build-fuzz/ at the top of the tree: the fuzzer, the
# seeds (the two sample INI files, each behind its profile byte), the
# corpus it grows, and a crash file if one is found. Exits non-zero on a
# failed build, a crash or any sanitizer report.
set -eu

SECONDS_TO_RUN=${1:-60}
case $SECONDS_TO_RUN in
    ''|*[!0-9]*) echo "usage: $0 SECONDS" >&2; exit 2 ;;
esac

ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=$ROOT/build-fuzz
CXX=${FUZZ_CXX:-clang++}
mkdir -p "$OUT/seeds" "$OUT/corpus" "$OUT/crashes"

CORE="bridge.cpp bridge_input.cpp bridge_vector.cpp bridge_start.cpp console.cpp
      keys.cpp parseini.cpp text.cpp textfile.cpp zaviregs.cpp zavifenn.cpp haskzavi.cpp"
HOST="host_child.cpp host_console.cpp host_driver.cpp host_files.cpp host_keys.cpp
      host_system.cpp host_vectors.cpp"
SOURCES=
for f in $CORE; do SOURCES="$SOURCES $ROOT/src/core/$f"; done
for f in $HOST; do SOURCES="$SOURCES $ROOT/src/host/$f"; done

# shellcheck disable=SC2086
"$CXX" -std=c++17 -g -O1 -fno-omit-frame-pointer \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -DZAVI_NO_ENTRY -I"$ROOT/src/core" -I"$ROOT/src/host" \
    $SOURCES "$ROOT/fuzz/parse_fuzz.cpp" -o "$OUT/parse_fuzz"

# The first byte picks the profile: 'A' (odd) or 'B' (even).
{ printf 'A'; cat "$ROOT/zavifenn.ini"; } > "$OUT/seeds/zavifenn"
{ printf 'B'; cat "$ROOT/haskzavi.ini"; } > "$OUT/seeds/haskzavi"

# The fuzzer's progress lines go to a log; the summary, and on a failure
# the end of the log with the report, go to the terminal.
cd "$OUT"
echo "fuzzing the INI reader and parser for $SECONDS_TO_RUN s (log: $OUT/fuzz.log)"
status=0
./parse_fuzz -max_total_time="$SECONDS_TO_RUN" -timeout=10 -print_final_stats=1 \
    -dict="$ROOT/fuzz/parse_fuzz.dict" -artifact_prefix="$OUT/crashes/" \
    "$OUT/corpus" "$OUT/seeds" > "$OUT/fuzz.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
    tail -n 60 "$OUT/fuzz.log"
    echo "fuzzing failed (status $status)"
    exit "$status"
fi
grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$OUT/fuzz.log" || true
echo "fuzzing: no crash and no sanitizer report"
