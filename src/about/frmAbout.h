#pragma once
// The About and diagnostics window. It is loaded hidden the first time the
// console builds its status bar (the year picture box lives on it) and is
// never shown by this program. Its load step fills the information lines
// from the package file, the last connection and the session, lists the
// launcher's program files and asks the session server for the user's
// security list; SaveUserInfoToFile writes the support-information file that
// a screen recording carries.
//
// The window is built in code (frmAboutLayout.cpp) at its design places in
// twips; the load and activation steps are in frmAbout.cpp, the package and
// file versions in AboutVersions.cpp.

#include <QDateTime>
#include <QLabel>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <map>
#include <optional>

#include "platform/controls/Forms.h"
#include "runtime/Seam.h"
#include "runtime/ProgramState.h"
#include "platform/controls/ZOLDataGrid.h"
#include "runtime/Runtime.h"
#include "protocol/MessageHeaders.h"

class QAction;
class QCheckBox;
class QFrame;
class QGroupBox;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QUrl;

namespace zol {
class PictureBox;
class ZOLDropList;
class ZOLTextBox;
}  // namespace zol

namespace about {
// Opens a web address; empty (the default): the system's browser. Tests put
// a recorder here.
inline zol::Seam<std::function<bool(const QUrl&)>> urlOpenerSeam;
inline const zol::ProgramState::Registrar urlOpenerReset{zol::ProgramState::Stage::Seams, [] { urlOpenerSeam.set({}); }};
bool OpenUrl(const QUrl& url);
}  // namespace about

class frmAbout : public zol::FormBase {
    Q_OBJECT
public:
    frmAbout();

    // The program's web address, opened by the logo area's clicks.
    static const QString kWebAddress;
    // The registry root of the machine-wide values, as the original's
    // HKEY_LOCAL_MACHINE.
    static constexpr qint32 HKEY_LOCAL_MACHINE = static_cast<qint32>(0x80000002u);

    // The control collection's add for a picture box: a new picture box of
    // that name on this window, alive until the window is unloaded. Error
    // 727 when a control of that name (in any case) is there already.
    zol::PictureBox& AddPictureBox(const QString& name);

    // Writes the support-information file: the error component's session
    // values, the information captions, the package version and description
    // and the user-security rows, closed by an end marker; single-byte text
    // with CR LF line ends. Replaces an existing file; creates no folder.
    // Never raises: a file that cannot be written is simply not written.
    void SaveUserInfoToFile(const QString& strFile);

    // Run the whole load step again on the loaded window; ReloadMe is traced.
    void ReloadMe();
    void ReloadForm();

    // Rebuilds the list of the launcher's program files and reloads its grid.
    void GetFileInfo();
    // Fills the package tab for the chosen view.
    void ShowVersionInfo();

    // The text of a section of the package file: the lines after the first
    // line that names the section (in any letter case) up to a line starting
    // with "$". Empty when the file or the section is missing.
    static QString GetFieldFromPackage(const QString& strFileName, const QString& strFieldName);
    // The user's package file: the data folder's Updates/package.txt.
    static QString PackageFile();

    // One user-security line as a 123-character row of the support texts.
    static QString UsersecRow(const QString& line);

    // "19" or "20" and at least two digits: the year of a year code.
    static QString FourDigitYear(const QString& yearCode);

    // A machine-wide registry value by its type: a text (types 1, 2, 7), a
    // 32-bit number (4) or bytes (3); the default for any other type and when
    // the key or value is missing. Traced.
    static QVariant GetRegistryValue(qint32 hKey, const QString& KeyName, const QString& ValueName,
                                     const std::optional<QVariant>& DefaultValue = std::nullopt);

    // ---- Handlers (public so tests can drive them as the user would) -----------
    void Form_Activate();
    void Form_DblClick();
    void cmdOk_Click();
    void psmCenterText(const QString& sText);
    void optVersion_Click(int Index);
    void Label1_Click(int Index);
    void Label1_DblClick(int Index);
    void lblabout_Click(int Index);
    void picBigIcon_Click();
    void picBigIcon_DblClick();
    void Picture1_Click();
    void zdgFileInfo_FetchColumnSetup(int& ColumnNumber, QString& ColName, zol::FieldControlType& ControlType,
                                      QString& ComboMaskList, zol::FieldControlAlign& Alignment, bool& Password,
                                      bool& DisplayOnly, short& AdtlColWidth, short& maxlen, bool& IsVisible,
                                      bool& IsDate, QString& ZOLTagList, zol::ZOLCollectionPtr& ExtraParams);
    void zdgFileInfo_FetchCellValue(int ColumnNumber);

    // User-security tab and its help requests.
    void cmdRefresh_Click();
    void zdgUsersec_FetchColumnSetup(int& ColumnNumber, QString& ColName, zol::FieldControlType& ControlType,
                                     QString& ComboMaskList, zol::FieldControlAlign& Alignment, bool& Password,
                                     bool& DisplayOnly, short& AdtlColWidth, short& maxlen, bool& IsVisible,
                                     bool& IsDate, QString& ZOLTagList, zol::ZOLCollectionPtr& ExtraParams);
    void zdgUsersec_FetchCellValue(int ColumnNumber);
    void zdgUsersec_CurrentCellChanged();
    void zdgUsersec_GridMouseButton(int Button);
    void ztbSearchUsersec_TextChanged();
    void mnuPopUpUserSec_Click();
    void mnuPopUpMTUS_Click();
    void mnuPopUpDocs_Click();
    void cmdList_Click();
    // The cell text of a user-security line in a grid column (1 to 4).
    static QString UsersecCell(const QString& line, int column);

    // Support report and version copy.
    void cmdVersionCopy_Click();
    // The version text as it goes to the clipboard.
    QString VersionInfoText() const;
    // The support-information file's text (without its last line end).
    QString UserInfoText() const;

    // Screen tools and system information.
    void cmdCapture_Click();
    void cmdPrint_Click();
    void cmdSave_Click();
    void Command1_Click();
    void cmdSysinfo_Click();
    void StartSysInfo();
    // The grid "Grid Output" prints: the file versions with "Package Info" on
    // top, else the user-security list.
    zol::ZOLDataGrid* GridForOutput() const;
    // The screen picture's file: the user's data folder's temp/tempscreen.jpg.
    static QString ScreenFile();
    // Reads a machine-wide registry value as text into KeyVal; False, and
    // KeyVal empty, when the key or value is missing or the value is longer
    // than the reader's 1,024 bytes. Traced.
    static bool GetKeyValue(qint32 KeyRoot, const QString& KeyName, const QString& SubKeyRef, QString& KeyVal);

    // Tab selection, logging settings and diagnostic load tests.
    void SSTab1_Click(int PreviousTab);
    void chkLog_Click(int Index);
    void chkLoc_Click(int Index);
    void chkLogAll_Click(int Index);
    void cmdQuick_Click(int Index);
    void cmdSetLogging_Click();
    void cmdDiag_Click(int Index);
    // The reply handler of the log servers' connections: logging settings
    // and load-test replies. Whoever holds those connections hands their
    // replies here.
    void Process_Diag(const zol::udtMessageHeader& MH, const QString& strInfo);
    void Process_Diag_TOSSDATATOTS(const zol::udtMessageHeader& MH, const QString& strInfo);
    void Process_Diag_Receivedataback(const zol::udtMessageHeader& MH, const QString& strInfo);
    // The load-test message of that many characters.
    static QString DiagTestData(long bytes);

    // The awaited reply of a logging request or a load test has arrived.
    bool booDiagDone = false;
    long lngDiagTrans = 0;
    long lngDiagBytes = 0;
    qint64 lngDiagStart = 0;  // hundredths of a second
    long lngSentTrans = 0;
    long lngSentBytes = 0;
    long lngRecvTrans = 0;
    long lngRecvBytes = 0;
    QString strDiagData;

    // ---- Controls -------------------------------------------------------------
    // The information labels, by index (3, 4, 5, 6, 9, 10, 11, 13, 14 on
    // the first tab; 0, 1, 2, 7, 8 on the window).
    std::map<int, QLabel*> lblabout;
    std::map<int, QLabel*> Label1;  // the logo text: 0 to 4 and 8
    zol::PictureBox* Picture1 = nullptr;
    zol::PictureBox* picBigIcon = nullptr;
    QFrame* Line1 = nullptr;

    QPushButton* cmdSysinfo = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdRefresh = nullptr;
    zol::ZOLTextBox* ztbSearchUsersec = nullptr;
    QPushButton* cmdList = nullptr;
    QPushButton* cmdPrint = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdVersionCopy = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* cmdCapture = nullptr;

    QTabWidget* SSTab1 = nullptr;
    std::map<int, QFrame*> fraInfo;  // one frame per tab, 0 to 4

    // Package tab.
    std::map<int, QRadioButton*> optVersion;  // 0 to 4
    std::map<int, QLabel*> lblVersion;        // 0 to 4
    QPlainTextEdit* txtZOLVersion = nullptr;
    zol::ZOLDataGrid* zdgFileInfo = nullptr;

    // User-security tab.
    zol::ZOLDataGrid* zdgUsersec = nullptr;

    // Logging tab.
    zol::ZOLDropList* zdlServerLog = nullptr;
    QPushButton* cmdSetLogging = nullptr;
    QGroupBox* fraLog = nullptr;
    QGroupBox* fraLoc = nullptr;
    QGroupBox* fraQuick = nullptr;
    std::map<int, QLabel*> lblLog;         // rows 1 to 4
    std::map<int, QCheckBox*> chkLog;      // 0 to 39: 10 levels a row
    std::map<int, QCheckBox*> chkLogAll;   // 0 to 3: one a row
    std::map<int, QCheckBox*> chkLoc;      // 0 to 11: 3 locations a row
    std::map<int, QPushButton*> cmdQuick;  // 0 to 2

    // Diagnostics tab.
    zol::ZOLDropList* zdlTestServer = nullptr;
    std::map<int, zol::ZOLTextBox*> ztbDiag;  // 0 and 1
    std::map<int, QPushButton*> cmdDiag;      // 0 to 6
    std::map<int, QLabel*> lblDiag;           // 0 and 1
    std::map<int, QLabel*> lblResult;         // 0 to 5

    // Menus.
    QMenuBar* menuBar = nullptr;
    QAction* mnuUsersec = nullptr;
    QAction* mnuMTUS = nullptr;
    QAction* mnuDocs = nullptr;
    QMenu* mnuPopUpRoot = nullptr;
    QAction* mnuPopUpUserSec = nullptr;
    QAction* mnuPopUpMTUS = nullptr;
    QAction* mnuPopUpDocs = nullptr;

    // ---- Data -----------------------------------------------------------------
    // The user-security lines, 1 to n sorted ascending; entry 0 is not a line.
    vb::VbArray<QString> strUsersecLines;

    // One listed program file of the launcher's folder.
    struct udtFileInfo {
        QString strFileTitle;
        QString strVersion;
        QDateTime dtmLastModified;
    };
    // Entry 0 is always there and empty; 1 to N are the listed files.
    QList<udtFileInfo> mudtFileInfo;

    // What psmCenterText printed on the window, in twips; kept and painted
    // again as the window's persistent drawing.
    struct PrintedText {
        int x = 0;
        int y = 0;
        QString text;
    };
    const QList<PrintedText>& Printed() const { return m_printed; }
    int CurrentX() const { return m_currentX; }
    int CurrentY() const { return m_currentY; }

protected:
    void Form_Load() override;
    void Form_Resize() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildWindow();
    // The client area under the menu bar follows the window's size.
    void resizeClient(int menuHeight);
    void buildTabs();
    void buildLoggingTab(QWidget* page);
    void buildDiagnosticsTab(QWidget* page);
    void connectHandlers();
    void LoadStep();
    // The district line for the given values and security suffix.
    static QString DistrictLine(const QString& diNo, const QString& site, const QString& year,
                                const QString& suffix);
    void OpenWebAddress(const char* procedure, int index);
    void SaveInfoTextAs(const QString& text);
    // Sends one request to log server k through its connection's socket
    // manager; false, after a message, when there is no connection.
    bool SendToLogServer(int k, const QString& taskModule, const QString& taskTask, const QString& cmd,
                         const QString& option, const QString& status, const QString& encrypt,
                         const QString& message, const QString& param61 = {}, const QString& param62 = {});
    bool WaitForDiag(const QString& caption);
    // 0 answered, 1 timed out, 2 not sent (no connection).
    int RunDiagSendTest();
    int RunDiagReceiveTest();
    void BuildDiagTestData();
    void CountReply(const QString& strInfo);
    bool CanLog() const;
    void ApplyLoggingRight();
    void HelpRequest(const QString& command, const QString& manual, const QString& key, const QString& keyType);
    QString CurrentUsersecId() const;
    void SetUsersecCaptions();
    // Asks the session server for the user-security list, with every other
    // window disabled under the hourglass.
    void LoadUsersec(bool booRefresh);

    QWidget* m_client = nullptr;
    // The control whose double click awaits its closing release.
    QObject* m_dblClickTarget = nullptr;
    bool m_loadingUsersec = false;
    bool m_refreshing = false;
    int m_currentTab = 0;
    bool m_canLog = false;  // the logging right as last asked
    QList<PrintedText> m_printed;
    int m_currentX = 0;
    int m_currentY = 0;
};
