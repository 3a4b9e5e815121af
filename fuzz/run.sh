#!/bin/sh
# Runs both fuzz targets for a fixed time each, then replays what they found
# through coverage builds and reports the lines and branches reached in the
# codec files. Usage: fuzz/run.sh [SECONDS_PER_TARGET] (default 60).
# Needs clang with libFuzzer, llvm-profdata and llvm-cov. Writes under
# build-fuzz/ and build-fuzz-cov/ beside the sources; corpora are kept in
# build-fuzz/corpus-* and grow from run to run.
set -eu
seconds=${1:-60}
src=$(cd "$(dirname "$0")/.." && pwd)
fuzz=$src/build-fuzz
cov=$src/build-fuzz-cov
jobs=${JOBS:-3}

configure() {
    CXX=clang++ CC=clang cmake -S "$src" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DZOL_FUZZ=ON -DZOL_BUILD_TESTS=OFF -DZOL_FUZZ_COVERAGE="$2" >/dev/null
    cmake --build "$1" -j"$jobs" --target fuzz_wire_decoder fuzz_hub_frames >/dev/null
}
configure "$fuzz" OFF
configure "$cov" ON

run() {  # target seeds max_len files...
    name=$1
    mkdir -p "$fuzz/corpus-$1"
    "$fuzz/fuzz/$1" -max_total_time="$seconds" -max_len="$3" -print_final_stats=1 -artifact_prefix="$fuzz/" \
        "$fuzz/corpus-$1" "$2" 2>"$fuzz/$1.log" || { tail -40 "$fuzz/$1.log"; exit 1; }
    echo "== $1: $(grep -E '^stat::number_of_executed_units' "$fuzz/$1.log" | awk '{print $2}') executions" \
         "in ${seconds}s, corpus $(ls "$fuzz/corpus-$1" | wc -l) inputs," \
         "$(grep -E '#[0-9]+.*DONE' "$fuzz/$1.log" | sed -E 's/.*(cov: [0-9]+ ft: [0-9]+).*/\1/')"
    LLVM_PROFILE_FILE="$cov/$1.profraw" "$cov/fuzz/$1" -runs=0 "$fuzz/corpus-$1" "$2" >/dev/null 2>&1
    llvm-profdata merge -sparse "$cov/$1.profraw" -o "$cov/$1.profdata"
    shift 3
    llvm-cov report "$cov/fuzz/$name" -instr-profile="$cov/$name.profdata" "$@" 2>/dev/null || true
}
cd "$src"
run fuzz_wire_decoder fuzz/seeds 100000 "$src/src/protocol/WireCodec.cpp"
run fuzz_hub_frames fuzz/seeds-hub 65536 "$src/src/protocol/HubProtocol.cpp"
