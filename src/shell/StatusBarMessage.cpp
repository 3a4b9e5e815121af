#include "shell/StatusBarMessage.h"

#include "platform/AppError.h"
#include "platform/Forms.h"
#include "platform/StatusBarPanels.h"
#include "shell/DevLib.h"
#include "shell/frmStatus.h"
#include "shell/modZOLEXERequired.h"

namespace modZOLEXERequired {

void SetStatusBarMessage(zol::StatusBarPanels& bar, const QString& text)
{
    try {
        bar.SetPanelText(1, text);
        bar.SetPanelTag(1, text);
    } catch (const vb::AppError& e) {
        // The texts are the original's: this routine began as the console's.
        if (DevLib::gDiagLevel > 5 || DevLib::gLogLevel > 5)
            zol::Forms::Get<frmStatus>().Add_status(6, QStringLiteral("ERROR in frmMain DayOfWeek: ") + e.Description);
        RaiseAppError(e.Number, QStringLiteral("frmMain:DayOfWeek"), e.Description);
    }
}

QString GetStatusBarMessage(const zol::StatusBarPanels& bar)
{
    const QString text = bar.PanelText(1);
    if (!IsBlank(text))
        return text;
    return bar.PanelTag(1).toString();
}

void ClearStatusBarMessage(zol::StatusBarPanels& bar)
{
    bar.SetPanelText(1, QString());
    bar.SetPanelTag(1, QString());
}

}  // namespace modZOLEXERequired
