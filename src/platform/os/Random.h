#pragma once
// The runtime's random numbers: seeded from the clock at start-up, drawn as
// a fraction in [0, 1).

namespace vb {

void Randomize();
double Rnd();
// Tests: the sequence of a run without Randomize.
void ResetRandomForTests();

}  // namespace vb
