/*
 * Keeps a status bar's message in panel 1, writing Text and Tag together. Reading prefers the Text
 * and falls back to the Tag when the Text is blank, and clearing empties both.
 */
#include "shell/StatusBarMessage.h"

#include "runtime/AppError.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StatusBar.h"
#include "shell/DevLib.h"
#include "shell/frmStatus.h"
#include "shell/modZOLEXERequired.h"

namespace modZOLEXERequired {

void SetStatusBarMessage(zol::StatusBar& bar, const QString& text)
{
    try {
        zol::Panel& panel = bar.Panels().Item(1);
        panel.SetText(text);
        panel.SetTag(text);
    } catch (const vb::AppError& e) {
        // The texts are the original's: this routine began as the console's.
        if (DevLib::gDiagLevel > 5 || DevLib::gLogLevel > 5)
            zol::Forms::Get<frmStatus>().Add_status(6, QStringLiteral("ERROR in frmMain DayOfWeek: ") + e.Description);
        // The error keeps its number and description but takes this source, whether or not a
        // status line was written.
        RaiseAppError(e.Number, QStringLiteral("frmMain:DayOfWeek"), e.Description);
    }
}

QString GetStatusBarMessage(const zol::StatusBar& bar)
{
    const zol::Panel& panel = bar.Panels().Item(1);
    if (!IsBlank(panel.Text()))
        return panel.Text();
    return panel.Tag().toString();
}

void ClearStatusBarMessage(zol::StatusBar& bar)
{
    zol::Panel& panel = bar.Panels().Item(1);
    panel.SetText(QString());
    panel.SetTag(QString());
}

}  // namespace modZOLEXERequired
