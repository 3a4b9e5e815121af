#pragma once
// The progress splash: a small window at the top of the screen with a
// caption line and a progress meter, through which start-up, the console
// and every connection handshake report their progress. Its state lives for
// the whole run; the window itself is loaded on every touch and unloaded
// when a caller asks for a negative per cent.

#include <QString>

#include "platform/controls/Forms.h"
#include "runtime/ProgramState.h"

class QLabel;
namespace zol {
class ZOLProgressMeter;
class ZOLTimer;
}  // namespace zol

class frmSplash : public zol::FormBase {
    Q_OBJECT
public:
    frmSplash();

    // Every argument is the caller's variable, as the original passed them:
    // intPercent receives the per cent the meter was set to, and in wait
    // mode 1 strCaption receives the caption line as it was before.
    // lngWaitForServer: 1 shows strWaitForServerCaption and saves the meter,
    // 2 puts back what mode 1 saved (or closes the splash), anything else is
    // a normal call. A negative per cent closes the splash. Never raises.
    void SetSplash(const QString& strTitle, QString& strCaption, int& intPercent, int intAdd = 0,
                   bool booAutoHide = false, long lngWaitForServer = 0, const QString& strWaitForServerCaption = {},
                   bool booHUBMode = false);
    // The same for callers that do not want the values back.
    void SetSplash(const QString& strTitle, const QString& strCaption, int intPercent, int intAdd = 0,
                   bool booAutoHide = false, long lngWaitForServer = 0, const QString& strWaitForServerCaption = {},
                   bool booHUBMode = false);

    // While blocked, SetSplash changes nothing (a negative per cent still
    // closes the splash). Every load of the splash clears it.
    static void BlockStatusMessages(bool booBlockStatusMessages);
    // Tests: forgets what the splash remembers across its unloads.
    static void ResetForTests();

    void lblCaption_DblClick();
    void ZOLProgressMeter1_Click();
    void tmrShow_Timer();

    QLabel* lblCaption = nullptr;
    zol::ZOLProgressMeter* ZOLProgressMeter1 = nullptr;
    zol::ZOLTimer* tmrShow = nullptr;

protected:
    void Form_Load() override;
    void Form_QueryUnload(int& Cancel, int UnloadMode) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void closeByProgram();
};

inline const zol::ProgramState::Registrar frmSplashReset{zol::ProgramState::Stage::Modules, &frmSplash::ResetForTests};
