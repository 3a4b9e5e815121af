#!/usr/bin/env bash
# The benchmarks' quick path against the real peers: each runs to its end
# with a few rounds, prints its figures beside its raw baseline as ratios,
# and writes no file. No figure is judged: the machine may be loaded.
#   quick.sh ZOLBENCH ZOLRESULTSBENCH ZOLSTRESSBENCH
set -euo pipefail
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# bench NAME PATTERN COMMAND...: runs the benchmark in an empty folder of its
# own, with a home of its own.
bench() {
  local name="$1" pattern="$2" status=0
  shift 2
  mkdir -p "$work/$name/home"
  (cd "$work/$name" && HOME="$work/$name/home" QT_QPA_PLATFORM=offscreen timeout 90 "$@") \
    >"$work/$name.out" 2>"$work/$name.err" || status=$?
  cat "$work/$name.out" "$work/$name.err"
  [ "$status" -eq 0 ] || fail "$name ended with $status"
  grep -Eq "$pattern" "$work/$name.out" || fail "$name printed no ratio to its raw baseline"
  [ -z "$(find "$work/$name" -type f)" ] || fail "$name wrote $(find "$work/$name" -type f)"
}

bench zolbench 'ratio to raw: round trip [0-9.]+x' "$1" --quick --rounds 200 --stress-rounds 50 --connections 4
bench zolresultsbench 'ratio to raw [0-9.]+x' "$2" --quick
bench zolstressbench 'connect: console [0-9.]+ × the raw time' "$3" --quick
echo PASS
