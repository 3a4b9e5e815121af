#!/usr/bin/env bash
# scripts/check-resets refuses program-wide state that no registered reset
# puts back, wherever it stands and whatever its name, and lets pass
# constants and Qt's own state.
source "$(dirname "$0")/mutate.sh"

# The state goes into new files of the copy, compiled, so that the check sees
# what the compiler made of it. Every variable is used, so that the optimiser
# keeps it.
# A header's variable after a one-line Registrar is put back by no reset; so
# is a header's variable with no Registrar at all.
cat >"$tree/src/runtime/ProbeState.h" <<'CODE'
#pragma once
#include "runtime/ProgramState.h"
namespace probe {
inline int gProbeReset = 0;
inline zol::ProgramState::Registrar probeReset{zol::ProgramState::Stage::Modules, [] { gProbeReset = 0; }};
inline int gProbeAfterRegistrar = 0;
}  // namespace probe
CODE
printf '#pragma once\nnamespace probe {\ninline int gProbeBare = 0;\n}\n' >"$tree/src/runtime/ProbeBare.h"
cat >"$tree/src/runtime/ProbeState.cpp" <<'CODE'
#include <QString>
#include "runtime/ProbeBare.h"
#include "runtime/ProbeState.h"
namespace {
int gProbeAnonymous = 0;
QString gProbeParentheses(QStringLiteral("x"));
// A reset of another file cannot reach a .cpp's own state.
int gDiagLevel = 0;
thread_local int gProbeThread = 0;
// What never changes needs no reset, though a constant built at start is
// stored beside the variables.
const QString kProbeConstant = QStringLiteral("constant");
const char* const kProbeNames[] = {"a", "b"};
}  // namespace
struct Probe {
    static inline int gProbeMember = 0;
};
// State in a class template: a static member, a static of a member function.
template <typename T>
struct ProbeTemplate {
    static inline T gProbeTemplateMember{};
    static T& slot()
    {
        static T gProbeTemplateLocal{};
        return gProbeTemplateLocal;
    }
};
int ProbeCalls()
{
    static int calls = 0;
    return ++calls;
}
int ProbeUse(int i)
{
    static const QString kLocalConstant = QStringLiteral("local");
    probe::gProbeReset += i;
    return ++probe::gProbeAfterRegistrar + ++probe::gProbeBare + ++gProbeAnonymous + ++gDiagLevel + ++gProbeThread +
           ++Probe::gProbeMember + ++ProbeTemplate<int>::gProbeTemplateMember + int(++ProbeTemplate<long>::slot()) +
           int(gProbeParentheses.size() + kProbeConstant.size() + kLocalConstant.size()) + kProbeNames[i & 1][0];
}
CODE
# State whose name looks like Qt's is the program's all the same: Qt's own
# is told by where Qt declares it (its headers, its macros) and by what its
# libraries define. Every name of a declaration is a variable of its own,
# constant or not by its own declarator.
cat >"$tree/src/runtime/ProbeNames.cpp" <<'CODE'
#include <QMetaType>
#include <QString>
#include <QVariant>
#include "runtime/ProgramState.h"
int qBarCount = 0;
int QBarTally = 0;
struct ProbeValue {
    int v = 0;
};
Q_DECLARE_METATYPE(ProbeValue)
namespace {
int gProbeFirst = 0, gProbeSecond = 0;
const char* const kProbeName = "x", *gProbeCurrent = nullptr;
QString* gProbeText = nullptr, *const kProbeFixed = new QString(QStringLiteral("fixed"));
zol::ProgramState::Registrar probeNamesReset{zol::ProgramState::Stage::Modules, [] {
    gProbeFirst = 0;
    gProbeText = nullptr;
}};
}  // namespace
const char** ProbeCurrent() { return &gProbeCurrent; }
QString** ProbeText() { return &gProbeText; }
int ProbeNames(int i)
{
    gProbeCurrent = kProbeName + (i & 1);
    gProbeText = kProbeFixed;
    return ++qBarCount + ++QBarTally + ++gProbeFirst + ++gProbeSecond + QVariant::fromValue(ProbeValue{i}).value<ProbeValue>().v +
           qMetaTypeId<ProbeValue>();
}
CODE
# A header's name is put back by that header's resets, not by another reset
# that happens to use the same word (libMain.h's loop has a b).
cat >"$tree/src/runtime/ProbePair.h" <<'CODE'
#pragma once
#include "runtime/ProgramState.h"
namespace probe {
inline int a = 0, b = 0;
inline zol::ProgramState::Registrar pairReset{zol::ProgramState::Stage::Modules, [] { a = 0; }};
}  // namespace probe
CODE
printf '#include "runtime/ProbePair.h"\nint ProbePair() { return ++probe::a + ++probe::b; }\n' >"$tree/src/runtime/ProbePair.cpp"
compile src/runtime/ProbeState.cpp src/runtime/ProbeNames.cpp src/runtime/ProbePair.cpp

run check-resets
refused "a header's variable after a one-line Registrar" "gProbeAfterRegistrar is put back by no registered reset"
refused "a header's variable with no Registrar" "src/runtime/ProbeBare.h:3: declares gProbeBare but registers no reset"
refused "a variable in an anonymous namespace of a .cpp" gProbeAnonymous
refused "a mutable static of a function" "calls (a static of ProbeCalls())"
refused "a variable built with parentheses" gProbeParentheses
refused "a static data member defined in its class" gProbeMember
refused "a thread_local variable" gProbeThread
refused "a static data member of a class template" gProbeTemplateMember
refused "a static of a member function of a class template" "gProbeTemplateLocal (a static of slot())"
refused "a .cpp's variable named only by another file's reset" "gDiagLevel is put back by no registered reset in its file"
refused "a variable of the global namespace shaped like Qt's (q...)" "qBarCount is put back by no registered reset"
refused "a variable of the global namespace shaped like Qt's (Q...)" "QBarTally is put back by no registered reset"
refused "the second name of a declaration" "gProbeSecond is put back by no registered reset"
refused "the second name of a header's declaration, a word another reset uses" "src/runtime/ProbePair.h:4: b is put back by no registered reset"
let_pass "the first name of a header's declaration, which its reset puts back" "ProbePair.h:4: a "
refused "a variable after a constant in one declaration" "gProbeCurrent is put back by no registered reset"
let_pass "the name of a declaration its reset puts back" "gProbeFirst "
let_pass "a constant after a variable in one declaration" kProbeFixed
let_pass "the cache of a Qt macro used in the program" metatype_id
let_pass "state of a Qt template made for a type of the program" metaType
let_pass "a variable a one-line Registrar puts back" "gProbeReset "
let_pass "a constant of a namespace built at start" kProbeConstant
let_pass "a constant array of pointers to constants" kProbeNames
let_pass "a constant static of a function built at start" kLocalConstant
exit "$failed"
