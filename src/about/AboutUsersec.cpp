// The About box's user-security tab: the list from the session server, its
// grid, the search marks, the pop-up menu and the help requests.

#include <QAction>
#include <QCursor>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>

#include "about/frmAbout.h"
#include "platform/controls/ZOLControls.h"
#include "runtime/AppInfo.h"
#include "protocol/HubTypes.h"
#include "session/SessionRequests.h"
#include "session/ZOLClass.h"
#include "shell/Wait.h"
#include "shell/libMain.h"
#include "zivevizu/Trace.h"

using modZiveVizu::Args;
using modZiveVizu::ignoring;
using modZiveVizu::Traced;

namespace {

// Trailing blanks removed, then cut or padded to the width; with `mark`
// every remaining blank is shown as "^".
QString column(const QString& text, int width, bool mark)
{
    // Trimming comes first, so trailing blanks never turn into "^" marks; only blanks inside the
    // text are marked.
    QString s = vb::RTrim(text);
    if (mark)
        s.replace(QLatin1Char(' '), QLatin1Char('^'));
    // The true argument cuts longer text, so every cell is exactly width characters: "ab" at width
    // 8 gives "ab" and six blanks.
    return s.leftJustified(width, QLatin1Char(' '), true);
}

const QString kGreen = QStringLiteral("green");
constexpr long kGreenColour = 0xFF00;

}  // namespace

// Splits one stored line at fixed 1-based positions. The first 8 characters are the id, the rest
// from position 9 is the parameter column cut to 70, and positions 81 and 89 start the two
// 8-character columns; any other column gives an empty text. LoadUsersec pads each line with 90
// blanks, so every range exists even for short parameters.
QString frmAbout::UsersecCell(const QString& line, int col)
{
    switch (col) {
    case 1: return vb::Mid(line, 1, 8);
    case 2: return column(vb::Mid(line, 9), 70, true);
    case 3: return column(vb::Mid(line, 81), 8, false);
    case 4: return column(vb::Mid(line, 89), 8, false);
    default: return {};
    }
}

void frmAbout::LoadUsersec(bool booRefresh)
{
    // A load that starts while another is still running returns at once; the flag is cleared only
    // at the end of the load.
    if (m_loadingUsersec)
        return;
    m_loadingUsersec = true;
    const QString splash = QStringLiteral("FRMSPLASH");
    const QString no2 = QStringLiteral("NOFORM2"), no3 = QStringLiteral("NOFORM3"), no4 = QStringLiteral("NOFORM4");
    // Other forms are disabled and the hourglass shown while the request runs; the end of this
    // call undoes both.
    modZOLEXERequired::EnableForms(false, splash, no2, no3, no4, false);
    modZOLEXERequired::SetHourglass(true);

    zol::ZOLCollectionPtr reply;
    // If the request throws, reply stays null and the list ends up with no entries.
    ignoring([&] { reply = modZOLEXERequired::UsersecRequestAll(booRefresh); });
    // Keeps only element 0, which is never shown: rows start at 1, and element 0 serves as the
    // sort's swap slot.
    strUsersecLines.ReDim(0, 0);
    if (reply) {
        for (const QVariant& item : *reply) {
            const long n = strUsersecLines.UBound() + 1;
            strUsersecLines.ReDimPreserve(n);
            // An item that is not an entry leaves its line empty.
            if (item.canConvert<DEDaru::UsersecItem>()) {
                const auto entry = item.value<DEDaru::UsersecItem>();
                // The program name is padded or cut to exactly 8 characters ("AB" becomes "AB" and
                // six blanks), so the parameters always start at position 9.
                strUsersecLines[n] = (entry.Program + QString(8, QLatin1Char(' '))).left(8) + entry.parms +
                                     QString(90, QLatin1Char(' '));
            }
        }
    }
    // Whole lines by character code: the id decides, the parameters break ties.
    const long n = strUsersecLines.UBound();
    // An exchange sort over elements 1..n with element 0 as the temporary; QString::compare is
    // case-sensitive and compares UTF-16 code units. With no entries n is 0 and no pass runs.
    for (long i = 1; i < n; ++i)
        for (long j = i + 1; j <= n; ++j)
            if (QString::compare(strUsersecLines[i], strUsersecLines[j]) > 0) {
                strUsersecLines[0] = strUsersecLines[i];
                strUsersecLines[i] = strUsersecLines[j];
                strUsersecLines[j] = strUsersecLines[0];
            }
    // n is the number of entries, element 0 not counted.
    ignoring([&] { zdgUsersec->Reload(5, static_cast<int>(n)); });

    modZOLEXERequired::EnableForms(true, splash, no2, no3, no4, false);
    modZOLEXERequired::SetHourglass(false);
    m_loadingUsersec = false;
}

void frmAbout::cmdRefresh_Click()
{
    Traced t(QStringLiteral("frmAbout"), QStringLiteral("Sub cmdRefresh_Click"), [] { return Args().text(); });
    // A click while a refresh is running is ignored.
    if (m_refreshing)
        return;
    m_refreshing = true;
    // Passes true for booRefresh, where the window's first load passes false.
    t.step(10, [&] { LoadUsersec(true); });
    m_refreshing = false;
}

void frmAbout::zdgUsersec_FetchColumnSetup(int& ColumnNumber, QString& ColName, zol::FieldControlType& ControlType,
                                           QString& ComboMaskList, zol::FieldControlAlign& Alignment, bool& Password,
                                           bool& DisplayOnly, short& AdtlColWidth, short& maxlen, bool& IsVisible,
                                           bool& IsDate, QString& ZOLTagList, zol::ZOLCollectionPtr& ExtraParams)
{
    (void)ControlType, (void)ComboMaskList, (void)Password, (void)maxlen, (void)IsVisible, (void)IsDate,
        (void)ZOLTagList;
    // An error here ends the handler quietly.
    ignoring([&] {
        switch (ColumnNumber) {
        case 1:
            ColName = QStringLiteral("Program");
            AdtlColWidth = 100;
            DisplayOnly = true;
            break;
        case 2:
            // The header is a 70-character ruler of digits, as wide as the parameter cells, so a
            // parameter's position can be read off it; the fixed-pitch font set below keeps the
            // digits lined up with the text.
            ColName = QStringLiteral("1234567890").repeated(7);
            AdtlColWidth = 100;
            DisplayOnly = true;
            Alignment = zol::zfaLeftJustify;
            // A collection is created only when the caller passed none, so items already in it are
            // kept.
            if (!ExtraParams)
                ExtraParams = std::make_shared<zol::ZOLCollection>();
            ExtraParams->Add(QStringLiteral("Courier New"), QStringLiteral("FontName"));
            ExtraParams->Add(QVariant::fromValue<short>(9), QStringLiteral("FontSize"));
            ExtraParams->Add(QStringLiteral("Courier New"), QStringLiteral("HeaderFontName"));
            ExtraParams->Add(QVariant::fromValue<short>(9), QStringLiteral("HeaderFontSize"));
            ExtraParams->Add(QVariant::fromValue<short>(7600), QStringLiteral("ColFixedWidth"));
            ExtraParams->Add(QVariant::fromValue<qint32>(0), QStringLiteral("HeaderJustify"));
            break;
        case 3:
            ColName = QStringLiteral("Origin");
            AdtlColWidth = 400;
            DisplayOnly = true;
            break;
        case 4:
            ColName = QStringLiteral("Name/User/District");
            AdtlColWidth = 500;
            DisplayOnly = true;
            break;
        default:
            break;
        }
    });
}

void frmAbout::zdgUsersec_FetchCellValue(int ColumnNumber)
{
    ignoring([&] {
        if (ColumnNumber < 1 || ColumnNumber > 4)
            return;
        // Grid row r shows array element r, so element 0, the sort's swap slot, never appears.
        for (long r = 1; r <= strUsersecLines.UBound(); ++r)
            zdgUsersec->SetCell(static_cast<int>(r), ColumnNumber, UsersecCell(strUsersecLines[r], ColumnNumber));
    });
}

// Column 1 of the current row: the 8-character id, blanks included.
QString frmAbout::CurrentUsersecId() const { return zdgUsersec->GetCell(zdgUsersec->CurrentRow(), 1); }

void frmAbout::SetUsersecCaptions()
{
    ignoring([&] {
        const QString id = CurrentUsersecId();
        mnuPopUpUserSec->setText(QStringLiteral("Open MTUS Manual to Usersec: ") + id + QStringLiteral(" [Ctrl+F1]"));
        mnuUsersec->setText(QStringLiteral("Open MTUS Manual to Usersec: ") + id);
    });
    // The menu items are shown even when building their captions failed; they then keep their
    // earlier text.
    mnuPopUpUserSec->setVisible(true);
    mnuUsersec->setVisible(true);
}

void frmAbout::zdgUsersec_CurrentCellChanged() { SetUsersecCaptions(); }

void frmAbout::zdgUsersec_GridMouseButton(int Button)
{
    // The grid counts data rows only: one row is enough for the menu.
    if (zdgUsersec->RowCount() < 1 || Button != 2)
        return;
    SetUsersecCaptions();
    // Captions are refreshed first, so the menu names the id of the current row.
    mnuPopUpRoot->popup(QCursor::pos());
}

void frmAbout::ztbSearchUsersec_TextChanged()
{
    // Colours are reset and the grid reloaded before every search, so marks from the previous text
    // go away; a blank text stops here with no row marked.
    ignoring([&] { zdgUsersec->ResetColors(); });
    ignoring([&] { zdgUsersec->Reload(5, static_cast<int>(strUsersecLines.UBound())); });
    const QString text = ztbSearchUsersec->Text();
    if (vb::Trim(text).isEmpty())
        return;
    // Only the blank check trims, so the key keeps its leading and trailing blanks. Matching
    // ignores case and uses the cells as the grid shows them, so a blank inside the parameters is
    // "^" there.
    const QString key = text.toLower();
    const auto matches = [&](int row) {
        for (int c = 1; c <= 4; ++c)
            if (zdgUsersec->GetCell(row, c).toLower().contains(key))
                return true;
        return false;
    };
    // Every data row, the last one included.
    const int rows = zdgUsersec->RowCount();
    // The first pass colours every matching row; the second moves to column 2 of the first match
    // only.
    for (int r = 1; r <= rows; ++r)
        if (matches(r))
            ignoring([&] { zdgUsersec->SetRowColor(r, kGreenColour); });
    for (int r = 1; r <= rows; ++r)
        if (matches(r)) {
            ignoring([&] { zdgUsersec->GotoCell(r, 2); });
            break;
        }
}

void frmAbout::HelpRequest(const QString& command, const QString& manual, const QString& key, const QString& keyType)
{
    if (const auto& session = libMain::gSessionClient)
        session->HelpAddRequest(command, manual, key, keyType);
}

void frmAbout::mnuPopUpUserSec_Click()
{
    QString key;
    // An id that cannot be read leaves the key empty, and the request is still sent.
    ignoring([&] { key = vb::Trim(CurrentUsersecId()).toLower(); });
    HelpRequest(QStringLiteral("open"), QStringLiteral("mtus"), key, QStringLiteral("us"));
}

void frmAbout::mnuPopUpMTUS_Click() { HelpRequest(QStringLiteral("open"), QStringLiteral("mtus"), {}, {}); }

void frmAbout::mnuPopUpDocs_Click() { HelpRequest(QStringLiteral("showmain"), {}, {}, {}); }

void frmAbout::cmdList_Click()
{
    // The key is the program's file name without its last extension, in lower case: "Prog.exe"
    // gives "prog".
    HelpRequest(QStringLiteral("usersec"), {}, QFileInfo(zol::App::EXEName()).completeBaseName().toLower(), {});
}
