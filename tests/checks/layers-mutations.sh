#!/usr/bin/env bash
# scripts/check-layers refuses an include that points upward (or from src/
# to tools/) however it is spelt, a call out of what a library links that no
# include shows, documentation and scripts that name what does not exist, and
# lets pass what in backticks is no code name and a template instance a lower
# layer defines as well.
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
# A header of the stand-ins, above every layer, read from src/ (by an object
# and by a header no file of its layer includes).
printf '#include "../../tools/zolhub/LocalListener.h"\nint ProbeTool() { return sizeof(LocalListener); }\n' >"$tree/src/shell/ProbeTool.cpp"
printf '#pragma once\n#include "../../tools/zolhub/LocalListener.h"\n' >"$tree/src/shell/ProbeToolHeader.h"

# Calls out of reach that no include shows: a file of a lower layer declares
# a routine of a higher one (or of the session server's logic beside it)
# itself. The programs link every layer, so only the objects' undefined
# symbols tell. A template instance that a lower layer defines as well (each
# user of a template emits it, weak) is no call upward.
cat >"$tree/src/platform/os/ProbeUpward.cpp" <<'CODE'
#include <QString>
namespace modZOLEXERequired {
QString ZeroPad(const QString& text, int width);
}
int ProbeHubOnly();
template <typename T>
T ProbeTwice(T value);
template <typename T>
T ProbeThrice(T value);
QString ProbeUpward()
{
    return modZOLEXERequired::ZeroPad(QString::number(ProbeTwice(1) + ProbeThrice(2) + ProbeHubOnly()), 4);
}
CODE
probe_template() {  # file name: defines the template named and its instance for int
  printf 'template <typename T>\nT %s(T value) { return value + value; }\ntemplate int %s<int>(int);\n' "$2" "$2" >"$tree/$1"
}
probe_template src/runtime/ProbeTwiceBelow.cpp ProbeTwice
probe_template src/shell/ProbeTwiceAbove.cpp ProbeTwice
probe_template src/shell/ProbeThriceAbove.cpp ProbeThrice
printf 'int ProbeHubOnly() { return 1; }\n' >"$tree/src/hub/ProbeHubOnly.cpp"
compile src/runtime/ProbeRelative.cpp src/runtime/ProbeAngle.cpp src/runtime/ProbeLinked.cpp src/shell/ProbeTool.cpp \
  src/platform/os/ProbeUpward.cpp src/shell/StatusLog.cpp src/runtime/ProbeTwiceBelow.cpp src/shell/ProbeTwiceAbove.cpp \
  src/shell/ProbeThriceAbove.cpp src/hub/ProbeHubOnly.cpp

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
refused "a stand-in's header read from src/" "src/shell/ProbeTool.cpp reads tools/zolhub/LocalListener.h"
refused "a stand-in's header read from a header no file of its layer includes" "src/shell/ProbeToolHeader.h reads tools/zolhub/LocalListener.h"
refused "a call upward declared in the calling file" "src/platform/os/ProbeUpward.cpp uses modZOLEXERequired::ZeroPad(QString const&, int), which only zolbase (src/shell)"
refused "a template instance only a higher layer defines" "src/platform/os/ProbeUpward.cpp uses int ProbeThrice<int>(int), which only zolbase (src/shell)"
let_pass "a template instance a lower layer defines too" "ProbeTwice"
refused "a call to the session server's logic beside the layers" "src/platform/os/ProbeUpward.cpp uses ProbeHubOnly(), which only zolhubcore (src/hub)"
for text in NOSUCH no-such-flag NO_SUCH_VARIABLE "No such text" QNoSuchClass no_such nosuchword Nosuchword no-such.ini bench/nosuch; do
  let_pass "$text, no code name nor a whole path" "$text"
done
exit "$failed"
