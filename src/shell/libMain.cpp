#include "shell/libMain.h"

#include "platform/Forms.h"
#include "platform/Seams.h"
#include "session/ZOLClass.h"
#include "shell/modZOLEXERequired.h"
#include "zivevizu/Trace.h"

using modZiveVizu::ignoring;

namespace libMain {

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
