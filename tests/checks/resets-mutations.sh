#!/usr/bin/env bash
# scripts/check-resets refuses program-wide state that no registered reset
# puts back, wherever it stands.
source "$(dirname "$0")/mutate.sh"

# After a Registrar written on one line, the rest of the header is no reset.
header="$(grep -rlE 'ProgramState::Registrar [A-Za-z_]+\{.*\};[[:space:]]*$' "$tree/src" --include='*.h' | sort | head -n 1)"
sed -i -E '0,/ProgramState::Registrar [A-Za-z_]+\{.*\};[[:space:]]*$/s//&\ninline int gProbeAfterRegistrar = 0;/' "$header"
printf '\nnamespace {\nint gProbeAnonymous = 0;\n}  // namespace\n' >>"$tree/src/protocol/HubLink.cpp"
printf '\nint ProbeCalls()\n{\n    static int calls = 0;\n    return ++calls;\n}\n' >>"$tree/src/session/ZOLClass.cpp"
printf '\nnamespace {\nQString gProbeParentheses(QStringLiteral("x"));\n}  // namespace\n' >>"$tree/src/shell/Wait.cpp"
printf '\nstruct Probe {\n    static inline int gProbeMember = 0;\n};\n' >>"$tree/src/shell/DevLib.h"
# A reset of another file cannot reach a .cpp's own state.
printf '\nnamespace {\nint gDiagLevel = 0;\n}  // namespace\n' >>"$tree/src/shell/Wait.cpp"
# What never changes needs no reset.
printf '\nnamespace {\nconst int kProbeConstant = 1;\nconstexpr const char* kProbeNames[] = {"a"};\n}  // namespace\n' >>"$tree/src/shell/Wait.cpp"
printf '\nint ProbeConstant()\n{\n    static const int kLocalConstant = 2;\n    return kLocalConstant;\n}\n' >>"$tree/src/shell/Wait.cpp"

run check-resets
refused "a variable after a one-line Registrar (${header#$tree/})" gProbeAfterRegistrar
refused "a variable in an anonymous namespace of a .cpp" gProbeAnonymous
refused "a mutable static of a function" "calls (a static of ProbeCalls())"
refused "a variable built with parentheses" gProbeParentheses
refused "a static data member defined in its class" gProbeMember
refused "a .cpp's variable named only by another file's reset" "gDiagLevel is put back by no registered reset in its file"
let_pass "a constant of a namespace" kProbeConstant
let_pass "a constant array of pointers to constants" kProbeNames
let_pass "a constant static of a function" kLocalConstant
exit "$failed"
