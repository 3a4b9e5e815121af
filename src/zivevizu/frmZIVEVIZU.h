#pragma once
// The error dialog: how a trapped error reaches the user. The trap fills the
// error records and the system box, then pfShowError fills the dialog, shows
// it modally and answers the code of the button that closed it. Who answers
// it is replaceable (ErrorDialogUser): the person through a modal loop in
// the program, a script in tests.

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include "runtime/ProgramState.h"

#include "platform/controls/Forms.h"
#include "zivevizu/modZiveVizu.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace modZiveVizu {

class frmZIVEVIZU : public zol::FormBase {
    Q_OBJECT
public:
    frmZIVEVIZU();

    // Fills the dialog from fsErrors, fsNestedCount and fsStackCopy, shows it
    // modally and, once a button has hidden it, takes the system box into
    // fsSystemText, unloads the window and answers fsAnswer (0 "&Continue",
    // 5 "&Break to").
    short pfShowError();
    // Shows a hint unless it equals, without regard to case, the last one.
    void UpdateStatusBar(const QString& strMsg);

    // The system box and the comment box, with CR LF line ends.
    void SetSystemText(const QString& text);
    QString SystemText() const;
    QString CommentText() const;

    // The buttons' steps (the dialog's user presses the buttons themselves).
    void nsCtrlContinue_Click();
    void nsCtrlMore_Click();
    void nsHelp_Click();
    void fsPrint_Click();

    // Page chooser and error chooser, as a click on them runs them.
    void Combo1_Click();
    void errText_Click();

    // What the Print button prints for the page now chosen.
    QStringList PrintLines() const;

    // The controls, reachable by name as the original's were.
    QLabel* lblErrCnt = nullptr;
    QComboBox* Combo1 = nullptr;
    QWidget* Picture1[4] = {};
    QPlainTextEdit* Text1 = nullptr;
    QLabel* nsCtrlLabel7 = nullptr;
    QLabel* nsCtrlProjLab = nullptr;
    QLabel* nsCtrlLabel1 = nullptr;
    QLabel* nsCtrlLabel2 = nullptr;
    QLabel* nsCtrlLabel4 = nullptr;
    QLabel* nsCtrlLabel5 = nullptr;
    QLabel* nsCtrlLabel6 = nullptr;
    QLineEdit* ErrType = nullptr;
    QLineEdit* errProject = nullptr;
    QLabel* ErrModule = nullptr;
    QLabel* ErrProcedure = nullptr;
    QLabel* ErrLine = nullptr;
    QLabel* ErrNo = nullptr;
    QComboBox* errText = nullptr;
    QListWidget* nsCtrlCalls = nullptr;
    QPlainTextEdit* nsCtrlArgs = nullptr;
    QPushButton* nsCtrlContinue = nullptr;
    QPushButton* nsCtrlMore = nullptr;
    QPushButton* nsHelp = nullptr;
    QPushButton* fsPrint = nullptr;
    QLabel* lblStatus = nullptr;

signals:
    // The window has been hidden: a button answered, or the program hid it.
    void hidden();

protected:
    void Form_Load() override;
    void Form_QueryUnload(int& Cancel, int UnloadMode) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void Form_Activate();
    void Form_Paint();
    void choosePage(int index);
    void centre();

    bool m_sysPageBuilt = false;
    QString m_lastHint;
    QString m_helpFile;
    long m_helpContext = 0;
    QHash<QObject*, QString> m_hints;
};

// Who answers the error dialog while it is shown.
class ErrorDialogUser {
public:
    virtual ~ErrorDialogUser() = default;
    // Called with the dialog shown and modal; returns once it has been
    // hidden. The person answers through a modal loop with events running.
    virtual void Answer(frmZIVEVIZU& dialog);
};

// The person until a test installs its own; nullptr restores the person.
inline zol::Seam<ErrorDialogUser> errorDialogUserSeam;
inline const zol::ProgramState::Registrar errorDialogUserReset{zol::ProgramState::Stage::Seams,
                                                             [] { errorDialogUserSeam.set(nullptr); }};
ErrorDialogUser& errorDialogUser();

// The trap's step: the dialog's answer (Continue when no window can be shown).
TrapAnswer pfShowError();

}  // namespace modZiveVizu
