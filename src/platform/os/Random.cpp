#include "platform/os/Random.h"

#include "platform/os/Seams.h"

#include <random>

namespace vb {

namespace {
std::mt19937& engine()
{
    static std::mt19937 e(12345u);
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

}  // namespace vb
