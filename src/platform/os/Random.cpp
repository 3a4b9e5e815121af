#include "platform/os/Random.h"

#include "platform/os/Seams.h"

#include <random>

namespace vb {

namespace {
// Without Randomize every run draws the same numbers.
constexpr unsigned kSeed = 12345u;

std::mt19937& engine()
{
    static std::mt19937 e(kSeed);
    return e;
}
}  // namespace

void Randomize()
{
    const auto now = zol::TheClock().Now();
    engine().seed(static_cast<unsigned>(now.toMSecsSinceEpoch() ^ zol::TheClock().MonotonicMs()));
}

double Rnd()
{
    return std::uniform_real_distribution<double>(0.0, 1.0)(engine());
}

void ResetRandomForTests()
{
    engine().seed(kSeed);
}

}  // namespace vb
