#!/usr/bin/env bash
# scripts/check-layers refuses an include that points upward however it is
# spelt, documentation and scripts that name what does not exist, and lets
# pass what in backticks is no code name.
source "$(dirname "$0")/mutate.sh"

printf '\nThe console reaches it through `console::NoSuchRoutine`.\n' >>"$tree/docs/console.md"
printf '\nEach window calls `RefreshEverything()` when it loads.\n' >>"$tree/README.md"
printf '\nThe state lives in `gProbeState` and `probe_state`.\n' >>"$tree/docs/architecture.md"
printf '\nSee `src/console/NoSuchFile.h` and `NoSuchFile.cpp`.\n' >>"$tree/docs/console.md"
printf '\nllvm-cov report "$src/src/platform/NoSuchCodec.cpp"\n' >>"$tree/fuzz/run.sh"
printf '\n`zolhub send NOSUCH`, `--no-such-flag`, `NO_SUCH_VARIABLE`, `"No such text"`, `QNoSuchClass::noSuchMember()`, `std::no_such`, `nosuchword`, `Nosuchword`, `no-such.ini`.\n' >>"$tree/docs/console.md"
printf '\nx="$root/bench/nosuch$name"\n' >>"$tree/bench/run"
# A whole name of which each part exists elsewhere.
printf '\nThe session server keeps `HubCore::ResetAll`, `zol::ProgramState::Stage::Windows` and `zol::hub::kMaxConfigBytes`.\n' >>"$tree/docs/architecture.md"
# Paths built on the script's own place.
printf '\nsource "$root/scripts/nosuch-root"\ncat "$(dirname "$0")/nosuch-here" "${BASH_SOURCE[0]%%/*}"\nhere="$(cd "$(dirname "$0")" && pwd)"\ncat "$here/../docs/nosuch-var.md"\n' >>"$tree/scripts/run"

# Includes upward, spelt so that no reading of the text sees them: relative,
# in angle brackets, and in a header that no file of its own layer includes.
printf '#include "../protocol/LogText.h"\nQString ProbeRelative() { return zol::EscapedLogText({}); }\n' >"$tree/src/runtime/ProbeRelative.cpp"
printf '#include <protocol/LogText.h>\nQString ProbeAngle() { return zol::EscapedLogText({}); }\n' >"$tree/src/runtime/ProbeAngle.cpp"
printf '#pragma once\n#include "runtime/../protocol/LogText.h"\n' >"$tree/src/runtime/ProbeHeader.h"
# ... and through a link that lies in the lower folder.
ln -s ../protocol/LogText.h "$tree/src/runtime/ProbeLink.h"
printf '#include "ProbeLink.h"\nQString ProbeLinked() { return zol::EscapedLogText({}); }\n' >"$tree/src/runtime/ProbeLinked.cpp"
compile src/runtime/ProbeRelative.cpp src/runtime/ProbeAngle.cpp src/runtime/ProbeLinked.cpp

run check-layers
refused "an unknown qualified name in a doc" '`console::NoSuchRoutine`'
refused "an unknown call in the README" '`RefreshEverything()`'
refused "an unknown word shaped as code (a hump)" '`gProbeState`'
refused "an unknown word shaped as code (an underscore)" '`probe_state`'
refused "a path in a doc that does not exist" src/console/NoSuchFile.h
refused "a source file name in a doc that does not exist" NoSuchFile.cpp
refused "a path in a script that does not exist" src/platform/NoSuchCodec.cpp
refused "a qualified name whose parts exist apart" '`HubCore::ResetAll`'
let_pass "a qualified name of an enumerator" 'Stage::Windows'
let_pass "a constant in a nested namespace" 'kMaxConfigBytes'
refused "a path on the root's variable" scripts/nosuch-root
refused "a path on the script's folder" scripts/nosuch-here
refused "a path on a variable set from the script's folder" docs/nosuch-var.md
refused "a relative include upward" "src/runtime/ProbeRelative.cpp reads src/protocol/LogText.h, a layer above it"
refused "an include upward in angle brackets" "src/runtime/ProbeAngle.cpp reads src/protocol/LogText.h, a layer above it"
refused "an include upward through a link" "src/runtime/ProbeLinked.cpp reads src/protocol/LogText.h, a layer above it"
refused "an include upward in a header no file of its layer includes" "src/runtime/ProbeHeader.h reads src/protocol/LogText.h, a layer above it"
for text in NOSUCH no-such-flag NO_SUCH_VARIABLE "No such text" QNoSuchClass no_such nosuchword Nosuchword no-such.ini bench/nosuch; do
  let_pass "$text, no code name nor a whole path" "$text"
done
exit "$failed"
