#pragma once
// The console window's side of the stress test: opening and releasing the
// extra GL01 connections, and a plain send of the test command on each.

#include <QString>

class frmMain;

namespace console {

// Pauses a second first, always. Then, with N the count selected in
// "Additional GL Connects" (nothing more when it is 0): booConnect opens N
// extra GL01 connections in one burst, without letting events run between
// them, and shows the stress window; each handshake completes later while
// events run. Otherwise releases entries 1 to N of the set (no close is
// sent); an entry the set does not hold ends the release quietly. Both
// texts are left unchanged.
void ConnectToGL01X(frmMain& window, QString& port, QString& server, bool& booConnect);

// The test command, once, on each of the N extra connections, without the
// stress window's bookkeeping. Nothing calls it.
void SendTestToGLConnects();

}  // namespace console
