#pragma once
// The work behind the console window's buttons and keys: connect and
// disconnect, Execute, the command-mode clicks, the command-field buttons
// and the saved messages. The window calls it through Work(), as a click or
// a key does; tests put a fake in its place through workSeam.

#include <QString>
#include <memory>
#include "runtime/ProgramState.h"

#include "runtime/Seam.h"

class frmMain;

namespace console {

class ConsoleWork {
public:
    virtual ~ConsoleWork() = default;

    virtual void Command1_Click(frmMain& window) = 0;    // "Connect to Server" / "Disconnect from Server", F12
    virtual void btnExecute_Click(frmMain& window) = 0;  // "E&xecute Command", F6 and its kin
    virtual void optDontWait_Click() = 0;                // "Don't wait for a response"
    virtual void optIgnore_Click() = 0;                  // "Ignore status, send 01/02/03"
    virtual void optSingle06_Click() = 0;                // "Ignore status, send a single 06 response"
    virtual void opt06UntilDone_Click() = 0;             // "Ignore status, send 06 until no more"
    virtual void Command2_Click(frmMain& window) = 0;    // "Clear Messages"
    virtual void Command3_Click(frmMain& window) = 0;    // "Clear Commands"
    virtual void Command4_Click(frmMain& window) = 0;    // "Set to Default"
    virtual void Command5_Click(frmMain& window) = 0;    // "Save Message"
    virtual void zcMessage_ItemSelected(frmMain& window, int ItemIndex, bool UserGenerated) = 0;  // "Message List:"
};

// The console's own routines.
class RealConsoleWork : public ConsoleWork {
public:
    void Command1_Click(frmMain& window) override;
    void btnExecute_Click(frmMain& window) override;
    void optDontWait_Click() override;
    void optIgnore_Click() override;
    void optSingle06_Click() override;
    void opt06UntilDone_Click() override;
    void Command2_Click(frmMain& window) override;
    void Command3_Click(frmMain& window) override;
    void Command4_Click(frmMain& window) override;
    void Command5_Click(frmMain& window) override;
    void zcMessage_ItemSelected(frmMain& window, int ItemIndex, bool UserGenerated) override;
};

// The work the window calls: the one installed last, else the real one;
// nullptr gives the real one back.
inline zol::Seam<ConsoleWork, RealConsoleWork> workSeam;
ConsoleWork& Work();

// Tests: the real work back in place and no click under way.
void ResetForTests();
inline const zol::ProgramState::Registrar consoleWorkReset{zol::ProgramState::Stage::Hooks, &ResetForTests};

}  // namespace console
