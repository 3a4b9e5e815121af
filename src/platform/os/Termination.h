#pragma once
// A termination signal closes the program as the task manager closed the
// original: through the event loop, every loaded window is unloaded in load
// order with unload mode 3 (vbAppTaskManager). The windows' own unload steps
// decide what follows (the splash and the console close the program down);
// when no window is left loaded, the event loop ends. SIGTERM, SIGHUP (the
// terminal closed, the desktop session ending) and SIGINT (Ctrl+C) are
// handled alike; a hang-up or interrupt that the program was started with
// ignored (nohup, a background job) stays ignored.

namespace zol {

// Installs the handler of the three signals. Call once, after the
// application object exists; later calls change nothing.
void InstallTerminationHandler();

// A termination has left no window loaded, and so asked the event loop to
// end. Before the main event loop runs that ask is lost when it starts:
// the program must not start it then.
bool TerminationAskedToEnd();

}  // namespace zol
