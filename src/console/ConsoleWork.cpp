/*
 * Routes the console window's command work through a replaceable seam: Work() hands back the
 * ConsoleWork that workSeam holds, and RealConsoleWork forwards each click and selection,
 * unchanged, to the console function of the same name.
 */
#include "console/ConsoleWork.h"

#include "console/CommandFieldButtons.h"
#include "console/Connections.h"
#include "console/SavedMessages.h"
#include "console/frmMain.h"
#include "platform/controls/Forms.h"
#include "shell/StatusBarMessage.h"
#include "shell/frmStatus.h"

namespace console {

// Tests can swap what this returns through workSeam; ResetForTests sets the seam to null.
ConsoleWork& Work()
{
    return workSeam.get();
}

// Only forwards; console::Command1_Click itself ignores a click while an earlier one is still
// running.
void RealConsoleWork::Command1_Click(frmMain& window)
{
    console::Command1_Click(window);
}
void RealConsoleWork::btnExecute_Click(frmMain& window)
{
    console::btnExecute_Click(window);
}
// The four option clicks take no window: each only marks the reply done.
void RealConsoleWork::optDontWait_Click()
{
    console::optDontWait_Click();
}
void RealConsoleWork::optIgnore_Click()
{
    console::optIgnore_Click();
}
void RealConsoleWork::optSingle06_Click()
{
    console::optSingle06_Click();
}
void RealConsoleWork::opt06UntilDone_Click()
{
    console::opt06UntilDone_Click();
}
void RealConsoleWork::Command2_Click(frmMain& window)
{
    console::Command2_Click(window);
}
void RealConsoleWork::Command3_Click(frmMain& window)
{
    console::Command3_Click(window);
}
void RealConsoleWork::Command4_Click(frmMain& window)
{
    console::Command4_Click(window);
}
void RealConsoleWork::Command5_Click(frmMain& window)
{
    console::Command5_Click(window);
}
// Both arguments pass through untouched.
void RealConsoleWork::zcMessage_ItemSelected(frmMain& window, int ItemIndex, bool UserGenerated)
{
    console::zcMessage_ItemSelected(window, ItemIndex, UserGenerated);
}

}  // namespace console
