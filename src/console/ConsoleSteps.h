#pragma once
// The console window's steps that belong to the command work: connect and
// disconnect, Execute, the command-mode clicks, the command-field buttons
// and the saved messages. The window calls them through these hooks, as a
// click or a key would; a hook that is not installed does nothing.

#include <functional>

namespace console {

struct ConsoleSteps {
    std::function<void()> Command1_Click;        // "Connect to Server" / "Disconnect from Server"
    std::function<void()> btnExecute_Click;      // "E&xecute Command"
    std::function<void()> optDontWait_Click;     // "Don't wait for a response"
    std::function<void()> optIgnore_Click;       // "Ignore status, send 01/02/03"
    std::function<void()> optSingle06_Click;     // "Ignore status, send a single 06 response"
    std::function<void()> opt06UntilDone_Click;  // "Ignore status, send 06 until no more"
    std::function<void()> Command2_Click;        // "Clear Messages"
    std::function<void()> Command3_Click;        // "Clear Commands"
    std::function<void()> Command4_Click;        // "Set to Default"
    std::function<void()> Command5_Click;        // "Save Message"
    std::function<void(int ItemIndex, bool UserGenerated)> zcMessage_ItemSelected;
};

inline ConsoleSteps gConsoleSteps;

// Tests: no hooks installed and no click under way.
void ResetForTests();

}  // namespace console
