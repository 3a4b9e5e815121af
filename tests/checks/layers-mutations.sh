#!/usr/bin/env bash
# scripts/check-layers refuses documentation and scripts that name what does
# not exist, and lets pass what in backticks is no code name.
source "$(dirname "$0")/mutate.sh"

printf '\nThe console reaches it through `console::NoSuchRoutine`.\n' >>"$tree/docs/console.md"
printf '\nEach window calls `RefreshEverything()` when it loads.\n' >>"$tree/README.md"
printf '\nThe state lives in `gProbeState` and `probe_state`.\n' >>"$tree/docs/architecture.md"
printf '\nSee `src/console/NoSuchFile.h` and `NoSuchFile.cpp`.\n' >>"$tree/docs/console.md"
printf '\nllvm-cov report "$src/src/platform/NoSuchCodec.cpp"\n' >>"$tree/fuzz/run.sh"
printf '\n`zolhub send NOSUCH`, `--no-such-flag`, `NO_SUCH_VARIABLE`, `"No such text"`, `QNoSuchClass::noSuchMember()`, `std::no_such`, `nosuchword`, `Nosuchword`, `no-such.ini`.\n' >>"$tree/docs/console.md"
printf '\nx="$root/bench/nosuch$name"\n' >>"$tree/bench/run"

run check-layers
refused "an unknown qualified name in a doc" '`console::NoSuchRoutine`'
refused "an unknown call in the README" '`RefreshEverything()`'
refused "an unknown word shaped as code (a hump)" '`gProbeState`'
refused "an unknown word shaped as code (an underscore)" '`probe_state`'
refused "a path in a doc that does not exist" src/console/NoSuchFile.h
refused "a source file name in a doc that does not exist" NoSuchFile.cpp
refused "a path in a script that does not exist" src/platform/NoSuchCodec.cpp
for text in NOSUCH no-such-flag NO_SUCH_VARIABLE "No such text" QNoSuchClass no_such nosuchword Nosuchword no-such.ini bench/nosuch; do
  let_pass "$text, no code name nor a whole path" "$text"
done
exit "$failed"
