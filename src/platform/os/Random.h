#pragma once
// The runtime's random numbers: seeded from the clock at start-up, drawn as
// a fraction in [0, 1).

#include "runtime/ProgramState.h"

namespace vb {

void Randomize();
double Rnd();
// Tests: the sequence of a run without Randomize.
void ResetRandomForTests();
inline const zol::ProgramState::Registrar randomReset{zol::ProgramState::Stage::Modules, &ResetRandomForTests};

}  // namespace vb
