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

// A termination has left no window loaded, and so asked the program to
// close down.
bool TerminationAskedToEnd();

// Runs the main event loop until a termination leaves no window loaded;
// returns at once when one already did so before it (during the start).
// Until it runs, a termination only records its ask, so that the start's
// later reports and boxes still wait for their answer.
void RunMainLoop();

}  // namespace zol
