#pragma once
// The test console's main window: the server list, connect and Execute, the
// thirteen command fields, the five command modes, the message box, the
// results window with its hidden raw-data box, the count of extra
// connections, the status bar and the results window's pop-up menu.
//
// The controls are where the console keeps its working state, so they are
// public: the connection classes and the console's other steps read and
// write them as the window's interface. Every handler runs under the entry
// guard; the traced ones trap their own errors.
//
// The one window object is zol::Forms::Instance<frmMain>(): FinishSetup runs
// on it without loading it, and the window loads when FinishSetup shows it.

#include <QSet>
#include <QString>
#include <array>

#include "platform/controls/Forms.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;

namespace zol {
class StatusBar;
class ZOLChkBox;
class ZOLCombo;
class ZOLDropList;
class ZOLTextBox;
}  // namespace zol

namespace console {
class ResultsBox;
}

class frmMain;
namespace console {
// Makes the window what the connection classes see of the console.
void InstallWindowConsoleLink(frmMain* window);
}  // namespace console

class frmMain : public zol::FormBase {
    Q_OBJECT
public:
    frmMain();
    ~frmMain() override;

    // ---- Public steps ------------------------------------------------------------

    // Each time a settings answer is complete: the splash to 85 per cent,
    // the window shown (loaded on the first call), the splash to 100 and
    // closed.
    void FinishSetup();
    // One result line, followed by CR LF, at the top of the results window
    // or at its bottom when "Result messages added to bottom of list" is
    // ticked.
    void AddResultMessage(const QString& newmessage);

    // ---- Handlers ----------------------------------------------------------------

    void Form_KeyDown(int KeyCode, int Shift);
    void Command6_Click();
    void ztbServerCommands_KeyDown(int Index, int KeyCode, int Shift);
    void rtbMessage_Change();
    void rtbMessage_KeyUp(int KeyCode, int Shift);
    void zdlServer_ItemSelected(int ItemIndex, bool UserGenerated);
    void cmdclrresults_Click();
    void mnuPop_Click(int Index);
    void rtbServerResponse_MouseUp(int Button, int Shift, float X, float Y);

    // The command work, called as a click or a key calls it: each hands on
    // to console::Work() (console/ConsoleWork.h).
    void Command1_Click();
    void btnExecute_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    void zcMessage_ItemSelected(int ItemIndex, bool UserGenerated);

    // ---- Members others use --------------------------------------------------------

    // Command field Index (0 to 12).
    zol::ZOLTextBox& ztbServerCommand(int Index) const;
    // The number at the head of the "Additional GL Connects" item at the list
    // index; what is typed into the edit part does not count.
    long GLConnectsCount() const;
    // The text of that item ("" when none is chosen).
    QString GLConnectsItem() const;
    // Sets the message box's text. Every assignment counts as a change, so
    // the byte count and cursor fields follow even when the text stays.
    void SetMessageText(const QString& text);
    // Chooses a command mode as a click does: its click step runs.
    void SelectOption(QRadioButton* option);
    // The value of an ordinary check box: 0 clear, 1 ticked, 2 greyed; a
    // value outside those raises 380.
    static int CheckValue(const QCheckBox* box);
    static void SetCheckValue(QCheckBox* box, int value);

    // ---- Controls ----------------------------------------------------------------

    zol::ZOLDropList* zdlServer = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command4 = nullptr;
    QPushButton* Command3 = nullptr;
    QPushButton* Command2 = nullptr;
    QCheckBox* cbConnectTwice = nullptr;
    QPushButton* Command6 = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* cmdGLConnects = nullptr;
    QLabel* lblCon = nullptr;
    QGroupBox* Frame1 = nullptr;
    QRadioButton* optWait = nullptr;
    QRadioButton* optDontWait = nullptr;
    QRadioButton* optIgnore = nullptr;
    QRadioButton* optSingle06 = nullptr;
    QRadioButton* opt06UntilDone = nullptr;
    zol::ZOLChkBox* zcbShow06 = nullptr;
    std::array<zol::ZOLTextBox*, 13> ztbServerCommands{};
    QLabel* Label4 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* rtbMessage = nullptr;
    zol::ZOLCombo* zcMessage = nullptr;
    QPushButton* Command5 = nullptr;
    QPushButton* btnExecute = nullptr;
    QPushButton* cmdclrresults = nullptr;
    zol::ZOLChkBox* zcbMessageBottom = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label5 = nullptr;
    console::ResultsBox* rtbServerResponse = nullptr;
    console::ResultsBox* rtbRawResults = nullptr;
    zol::StatusBar* sbrMain = nullptr;
    QMenu* mnuPopAll = nullptr;
    std::array<QAction*, 3> mnuPop{};

    // The names of the saved messages in use (the dictionary of the saved
    // messages): a name is added once, compared exactly.
    QSet<QString> mdicMessageNames;

protected:
    void Form_Load() override;
    void Form_Resize() override;
    void Form_Unload(int& Cancel) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildControls();
    void connectHandlers();
    void LoadSettings();
    void SaveSettings();
    // "Save results window to file" (1) and "Save raw data to file" (2).
    void SaveBoxToFile(int Index);

    // The save dialog's file name: kept from one save to the next.
    QString m_saveFileName;
    // The key press the window's key handler last acted on, while Qt may
    // still pass that same press on to the parents of the focused control.
    // The event object alone does not tell presses apart: the next one is
    // often made at the same address.
    struct PressSeen {
        const QEvent* event = nullptr;
        int key = 0;
        Qt::KeyboardModifiers modifiers;
        quint64 timestamp = 0;
        bool operator==(const PressSeen&) const = default;
    };
    PressSeen m_keyPressActedOn;
};
