#pragma once
// The start-up module's program-wide objects that the session object and
// its callers share, and the orderly way out.

#include <memory>

class ZOLClass;

namespace libMain {

// The session object: made at start-up, read by every subsystem.
inline std::shared_ptr<ZOLClass> gSessionClient;

// Close-down: on the first call, closing begins and the session link is
// released; on every call each loaded window is hidden and unloaded in load
// order; then the program ends. It does not return.
// Start-up completes it with the objects it makes itself (the session
// storage and the district list, released on the first call).
[[noreturn]] void CloseDown();

}  // namespace libMain
