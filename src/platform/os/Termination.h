#pragma once
// A termination signal closes the program as the task manager closed the
// original: through the event loop, every loaded window is unloaded in load
// order with unload mode 3 (vbAppTaskManager). The windows' own unload steps
// decide what follows (the splash and the console close the program down);
// when no window is left loaded, the event loop ends.

namespace zol {

// Installs the SIGTERM handler. Call once, after the application object
// exists; later calls change nothing.
void InstallTerminationHandler();

}  // namespace zol
