#include "runtime/ProgramState.h"

#include <array>
#include <vector>

namespace zol {

namespace {

constexpr std::size_t kStages = static_cast<std::size_t>(ProgramState::Stage::Seams) + 1;

// A function-local static: registrars run during static initialisation, in
// any order relative to this file's own variables.
std::array<std::vector<std::function<void()>>, kStages>& resets()
{
    static std::array<std::vector<std::function<void()>>, kStages> all;
    return all;
}

}  // namespace

void ProgramState::registerReset(Stage stage, std::function<void()> reset)
{
    resets()[static_cast<std::size_t>(stage)].push_back(std::move(reset));
}

void ProgramState::ResetAll()
{
    for (const auto& stage : resets())
        for (const auto& reset : stage) {
            try {
                reset();
            } catch (...) {
            }
        }
}

}  // namespace zol
