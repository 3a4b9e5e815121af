# Sourced by the checks' own tests. A copy of the tree gets one break of each
# rule, every break under a name of its own; the check, run once on the copy,
# must fail and report each break. (The tree as it is passes the check: that
# is the check's own test.)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
tree="$work/tree"
mkdir "$tree"
tar -C "$root" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$tree" -xf -
failed=0

# run <check>: runs the check on the copy; its report goes to $report, and
# the check must fail.
run() {
  if report="$(bash "$tree/scripts/$1" 2>&1)"; then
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
