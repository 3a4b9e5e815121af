# Sourced by the checks' own tests: <test> [build folder of the tree]. A copy
# of the tree gets one break of each rule, every break under a name of its
# own; the check, run once on the copy, must fail and report each break. (The
# tree as it is passes the check: that is the check's own test.) The checks
# read what the compiler made of the sources, so the copy's changed files are
# compiled (compile), with the flags the tree's build gave their folder, into
# a build folder of the copy holding just those objects.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd -P)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
tree="$work/tree"
mkdir "$tree"
tar -C "$root" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$tree" -xf -
failed=0
mainbuild="$(cd "${1:-$root/build}" && pwd -P)"
# The tree as that build names it (maybe through a link).
mainsrc="$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$mainbuild/CMakeCache.txt")"
# The objects go into a file of their own: build.ninja keeps the time the
# build folder was set up, before any break was written.
mkdir "$tree/build"
printf 'rule cxx\n  command = $cmd\n  depfile = $out.d\n  deps = gcc\ninclude objects.ninja\n' >"$tree/build/build.ninja"
: >"$tree/build/objects.ninja"

# compile <file>...: adds to the copy's build the objects of these .cpp
# files of the copy's src/ (new or changed), each built as the tree's build
# builds a file of the same folder, and builds them.
compile() {
  local f sample cmd obj
  [ -f "$work/objects" ] || (set -- --built-only "$mainbuild"; source "$root/scripts/build-facts"; zol_facts "$work/facts" &&
    awk -F'\t' '$1 != o { o = $1; print }' "$work/facts" >"$work/objects")
  for f; do
    sample="$(awk -F'\t' -v f="$f" -v d="${f%/*}" '$2 == f { print $1; exit } { s = $2; sub(/\/[^\/]*$/, "", s) } s == d && $2 ~ /\.cpp$/ && !any { any = $1 } END { if (any) print any }' "$work/objects" | head -n 1)"
    [ -n "$sample" ] || { echo "FAILED: nothing in $mainbuild is built in ${f%/*}"; exit 1; }
    obj="${sample%/*}/${f##*/}.o"
    cmd="$(set -- --built-only "$mainbuild"; source "$root/scripts/build-facts"; zol_compile_command "$sample")"
    cmd="$(SAMPLE="$sample" OBJ="$obj" SRC="$tree/$f" ROOT="$mainsrc" TREE="$tree" awk '{
      n = split($0, w, " "); out = ""
      for (i = 1; i <= n; i++) {
        x = w[i]
        if (w[i - 1] == "-c") x = ENVIRON["SRC"]
        else if (index(x, ENVIRON["SAMPLE"]) == 1) x = ENVIRON["OBJ"] substr(x, length(ENVIRON["SAMPLE"]) + 1)
        else if (x == "-I" ENVIRON["ROOT"] "/src") x = "-I" ENVIRON["TREE"] "/src"
        out = out (i > 1 ? " " : "") x
      }
      print out }' <<<"$cmd")"
    printf 'build %s: cxx %s\n  cmd = %s\n' "$obj" "$tree/$f" "$cmd" >>"$tree/build/objects.ninja"
  done
  timeout 300 ninja -C "$tree/build" -j 4 >"$work/compile.log" 2>&1 || { echo "FAILED: the broken copy does not compile:"; tail -n 30 "$work/compile.log"; exit 1; }
}

# run <check>: runs the check on the copy; its report goes to $report, and
# the check must fail.
run() {
  if report="$(bash "$tree/scripts/$1" --built-only "$tree/build" 2>&1)"; then
    echo "FAILED: $1 passed the broken tree"
    failed=1
  fi
  printf '%s\n' "$report"
}

# refused <case> <text>: the report holds the text.
refused() {
  if grep -qF -- "$2" <<<"$report"; then
    echo "ok: refused: $1"
  else
    echo "FAILED: not refused: $1 (no \"$2\" in the report)"
    failed=1
  fi
}

# let_pass <case> <text>: the report does not hold the text.
let_pass() {
  if grep -qF -- "$2" <<<"$report"; then
    echo "FAILED: refused: $1"
    failed=1
  else
    echo "ok: let pass: $1"
  fi
}
