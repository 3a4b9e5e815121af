#pragma once
// Program-wide state that tests put back as at start after every test. Each
// piece of state registers its reset right where it is declared, with a
// Registrar beside the variable (an inline Registrar beside an inline
// variable), so a new variable cannot be forgotten by a list kept elsewhere.
// The program itself never resets anything this way.

#include <functional>

namespace zol {

class ProgramState {
public:
    // The order the resets run in: a stage runs whole before the next one.
    // Within a stage the order is not fixed, so a reset that must come
    // before another goes in an earlier stage.
    enum class Stage {
        Hooks,         // routines tests install; they may point into a test that has ended
        Connections,   // connection objects: they may still call on the session
        Session,       // the session, settings and master-list objects and flags
        Windows,       // the window registry
        LooseWindows,  // any other window nobody owns, and the deletes left pending
        Modules,       // every other module's variables and hidden state
        Seams,         // each replaceable piece back to its real implementation
    };

    // Adds a reset; registered at start, before main.
    static void registerReset(Stage stage, std::function<void()> reset);

    // Runs every reset, stage by stage. A reset that fails, or tries to end
    // the program, does not keep the others from running.
    static void ResetAll();

    // Registers its reset when constructed; one is defined beside the state
    // it resets.
    struct Registrar {
        Registrar(Stage stage, std::function<void()> reset) { registerReset(stage, std::move(reset)); }
    };
};

}  // namespace zol
