#!/bin/sh
# Cost of one poll of the tracker input translation (GetDeviceInput) on
# the host, over the stand-in driver:
#   1. wall-clock time per poll, driver calls included (Google Benchmark);
#   2. instructions per poll of the translation alone, counted by callgrind:
#      the inclusive cost of GetDeviceInput minus the inclusive cost of the
#      SenseGetData calls it makes, divided by the number of polls.
#
# Usage: scripts/bench-translate.sh            (builds in ./build)
#        BUILD_DIR=build-x POLLS=200000 scripts/bench-translate.sh
# The build uses the project's default build type (RelWithDebInfo, -O2).
set -eu

cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
POLLS=${POLLS:-100000}
GOAL=150

cmake -S . -B "$BUILD_DIR" >/dev/null
cmake --build "$BUILD_DIR" --target translate_bench translate_count

echo
echo "== Time per poll (stand-in driver calls included)"
if [ -x "$BUILD_DIR/bench/translate_bench" ]; then
    "$BUILD_DIR/bench/translate_bench" | tee "$BUILD_DIR/bench/translate_bench.txt"
    awk '/^BM_GetDeviceInput/ { printf "%s: %s %s per poll\n", $1, $2, $3 }' \
        "$BUILD_DIR/bench/translate_bench.txt"
else
    echo "translate_bench was not built (Google Benchmark not found)"
fi

if ! command -v valgrind >/dev/null 2>&1 || ! command -v callgrind_annotate >/dev/null 2>&1; then
    echo "valgrind/callgrind_annotate not found: no instruction count"
    exit 0
fi

echo
echo "== Instructions per poll (translation only, driver calls excluded)"
status=0
for which in A B; do
    out="$BUILD_DIR/bench/callgrind.translate.$which.out"
    valgrind --tool=callgrind --callgrind-out-file="$out" \
        "$BUILD_DIR/bench/translate_count" "$POLLS" "$which" >/dev/null 2>&1
    # The function list of callgrind_annotate starts each line with the
    # inclusive count ("35,569,963 (92.52%)  file:function ..."); take the
    # first line for each function.
    callgrind_annotate --inclusive=yes --threshold=100 "$out" 2>/dev/null | awk \
        -v polls="$POLLS" -v which="$which" -v goal="$GOAL" '
        function count(s) { gsub(",", "", s); return s + 0 }
        $1 ~ /^[0-9,]+$/ && /:GetDeviceInput\(\)/ && !have_input { input = count($1); have_input = 1 }
        $1 ~ /^[0-9,]+$/ && /:SenseGetData\(/ && !have_driver { driver = count($1); have_driver = 1 }
        END {
            if (!have_input) { print "profile " which ": GetDeviceInput not found in the profile"; exit 1 }
            per = (input - driver) / polls
            printf "profile %s: %.1f instructions per poll (GetDeviceInput %d - SenseGetData %d, %d polls; goal < %d)\n",
                   which, per, input, driver, polls, goal
        }' || status=1
done
exit $status
