#include "shell/libMain.h"

#include "platform/Forms.h"
#include "platform/Seams.h"
#include "session/ZOLClass.h"
#include "settings/MFProxy.h"
#include "shell/modZOLEXERequired.h"
#include "zivevizu/Trace.h"

using modZiveVizu::ignoring;

namespace libMain {

void GetSettings()
{
    modZiveVizu::Traced t(QStringLiteral("libMain"), QStringLiteral("Sub GetSettings"));
    if (modZOLEXERequired::gClosingDown)
        return;
    if (!t.step(10, [] {
            if (!gMF || !gSessionClient)
                vb::Raise(vb::ErrObjectNotSet);
            gMF->SetStrSettingsUserID(gSessionClient->strUserName());
            gMF->SetStrSettingsAppID(QStringLiteral("VIVO"));
            gMF->SetStrSettingsModID(QStringLiteral("GENERAL"));
        }))
        return;
    if (!t.step(20, [] { gMF->AddSettingsRequest(QStringLiteral("GENERAL"), QString(), true); }))
        return;
    if (!t.step(30, [] { gMF->AddSettingsRequest(QStringLiteral("MESSAGES"), QString(), false); }))
        return;
    t.step(40, [] { gMF->GetRequestedSettings(); });
}

void CloseDown()
{
    modZiveVizu::Traced t(QStringLiteral("libMain"), QStringLiteral("Sub CloseDown"));
    // From here on every error is passed over and the next step runs.
    if (!modZOLEXERequired::gClosingDown) {
        modZOLEXERequired::gClosingDown = true;
        ignoring([] {
            if (!gSessionClient)
                vb::Raise(vb::ErrObjectNotSet);
            gSessionClient->ZOLCloseHUB();
        });
    }
    // Unloading the console runs close-down again from its unload step; that
    // call skips the first part and ends the program itself.
    ignoring([] { zol::Forms::UnloadAll(zol::vbFormCode, true); });
    zol::EndProgram(0);
}

}  // namespace libMain
