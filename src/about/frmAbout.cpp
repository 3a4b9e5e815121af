/*
 * Builds the About window and fills its labels and grids. The constructor lays out a window of
 * fixed size and leaves both lists holding only their placeholder element 0. LoadStep, reached
 * from Form_Load, ReloadMe and ReloadForm, sets the caption from the package file, loads the file
 * and user-security grids, and writes the version, server, connection, user and clock labels, each
 * in its own guarded step so one failure skips only that step. Each time the window becomes
 * active, Form_Activate rebuilds the district line and appends a marker chosen from a machine-wide
 * registry value, which GetRegistryValue turns into a QVariant. psmCenterText records centred
 * lines at a running position.
 */
#include "about/frmAbout.h"

#include <QFile>
#include <QFileInfo>

#include <QDateTime>
#include <QEvent>
#include <QFontMetrics>
#include <QCheckBox>
#include <QMenuBar>
#include "platform/os/EntryGuard.h"
#include <QTabWidget>
#include <cmath>

#include "about/RegistryValue.h"
#include "platform/os/Seams.h"
#include "runtime/AppInfo.h"
#include "platform/controls/PictureBox.h"
#include "runtime/Paths.h"
#include "protocol/HubTypes.h"
#include "runtime/ZOLCollection.h"
#include "session/SessionRequests.h"
#include "session/ZOLClass.h"
#include "shell/DevLib.h"
#include "shell/libMain.h"
#include "shell/modZOLEXERequired.h"
#include "shell/Wait.h"
#include "zivevizu/Trace.h"
#include "zivevizu/modZiveVizu.h"

using modZiveVizu::Args;
using modZiveVizu::ignoring;
using modZiveVizu::Traced;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

}  // namespace

frmAbout::frmAbout() : FormBase(QStringLiteral("frmAbout"))
{
    buildWindow();
    // Position and size are in twips; the height is 8850 plus the menu bar's height converted to
    // twips.
    zol::PlaceTwips(this, 3210, 2820, 13005, 8850 + zol::PixelsToTwips(menuBar->height()));
    // A fixed border: the user cannot drag the size (the program still sets it).
    setFixedSize(size());
    connectHandlers();
    // Both lists start with only their placeholder element 0 until LoadStep fills them.
    strUsersecLines.ReDim(0, 0);
    mudtFileInfo = {udtFileInfo{}};
}

zol::PictureBox& frmAbout::AddPictureBox(const QString& name)
{
    // Any child widget whose name matches, ignoring case, raises error 727 instead of a second
    // control being added.
    for (const QWidget* w : findChildren<QWidget*>())
        if (w->objectName().compare(name, Qt::CaseInsensitive) == 0)
            vb::Raise(727, QStringLiteral("frmAbout"),
                      QStringLiteral("There is already a control with the name '%1'").arg(name));
    return *new zol::PictureBox(name, this);
}

QString frmAbout::FourDigitYear(const QString& yearCode)
{
    // Two-digit years above 49 fall in the 1900s and the rest in the 2000s: "98" gives "1998", "5"
    // gives "2005", and a text that is not a number reads as 0 and gives "2000".
    const double value = vb::Val(yearCode);
    return QString::fromLatin1(value > 49 ? "19" : "20") + vb::Format(QVariant(value), QStringLiteral("00"));
}

QString frmAbout::DistrictLine(const QString& diNo, const QString& site, const QString& year, const QString& suffix)
{
    return QStringLiteral("District: ") + diNo + QStringLiteral("  Site: ") + site + QStringLiteral("  Year: ") +
           year + suffix + QStringLiteral("  AppID: ") + modZOLEXERequired::gstrAppID +
           QStringLiteral("  ModuleID: ") + modZOLEXERequired::gstrModuleID;
}

namespace {

// The security suffix of the load step (" GS: R") and of the activation
// step ("  GS: R ").
QString securitySuffix(const QString& read, const QString& write)
{
    using namespace modZOLEXERequired;
    // Without both an app id and a module id the suffix is a single blank; otherwise gbooGSWrite
    // picks the write or the read form.
    if (vb::Trim(gstrAppID).isEmpty() || vb::Trim(gstrModuleID).isEmpty())
        return QStringLiteral(" ");
    return gbooGSWrite ? write : read;
}

// The whole program name is compared, ignoring case.
bool isLauncher() { return zol::App::EXEName().toLower() == QStringLiteral("zolhub"); }

void centred(QLabel* label, double points, bool bold = false)
{
    QFont f = label->font();
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setItalic(false);
    label->setFont(f);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
}

}  // namespace

void frmAbout::Form_Load() { LoadStep(); }

void frmAbout::LoadStep()
{
    // Only the first line of each section counts.
    const auto firstLine = [](QString text) { return text.left(text.indexOf(kCrLf)); };
    const QString package = PackageFile();
    // When a section has no CRLF, indexOf gives -1 and left(-1) keeps the whole text.
    const QString version =
        QStringLiteral(" - Software Version: ") + firstLine(GetFieldFromPackage(package, QStringLiteral("$version")));
    const QString build =
        QStringLiteral(" ") + firstLine(GetFieldFromPackage(package, QStringLiteral("$Build Date And Time")));
    // One program title gets its own caption text; every other title is shown as it is.
    if (zol::App::Title() == QStringLiteral("ZOLAccountsReceivable"))
        SetCaption(QStringLiteral("About ZOL/TALVO Invoicing/Billing Management") + version + build);
    else
        SetCaption(QStringLiteral("About ZOL/TALVO ") + zol::App::Title() + version + build);
    Move(0, 0);

    // From here a step that fails is skipped without a word.
    using libMain::ZOLPathDataHUBUser;
    ignoring([&] { zdgUsersec->SetDataPath(ZOLPathDataHUBUser + QStringLiteral("/temp/")); });
    ignoring([&] { zdgFileInfo->SetDataPath(ZOLPathDataHUBUser + QStringLiteral("/temp/")); });
    ignoring([&] { GetFileInfo(); });
    ignoring([&] { LoadUsersec(false); });

    const auto& session = libMain::gSessionClient;
    // The logging boxes follow the logging right, both ways.
    ignoring([&] { ApplyLoggingRight(); });
    ignoring([&] {
        fraInfo[4]->setEnabled(false);
        // The load-test frame stays disabled when there is no session or the session denies load
        // tests.
        if (session && session->booCanLoadTest())
            fraInfo[4]->setEnabled(true);
    });

    ignoring([&] {
        centred(lblabout[0], 10, true);
        lblabout[0]->setText(QStringLiteral("ZOL/TALVO ") + zol::App::Title());
        centred(lblabout[1], 8);
        lblabout[1]->setText(QStringLiteral("Support and test console for the ZOL application servers"));
        // Label 2 gets a 2-point font, and its alignment is left as it was.
        QFont tiny = lblabout[2]->font();
        tiny.setPointSizeF(2);
        tiny.setBold(false);
        tiny.setItalic(false);
        lblabout[2]->setFont(tiny);
        lblabout[2]->setText(QStringLiteral(
            "ZOLServerTest sends hand-made command records to the ZOL application servers and shows their replies. "
            "Use it only on servers you are allowed to test."));
        centred(lblabout[8], 2);
        lblabout[8]->setText(QStringLiteral("A desktop program of the ZOL family."));
    });

    const QString& info = DevLib::SERVER_INFO;
    ignoring([&] {
        centred(lblabout[3], 8);
        lblabout[3]->setText(zol::App::IsCompiled() ? QFileInfo(zol::App::EXEName()).completeBaseName() +
                                                        QStringLiteral(": ") + zol::App::PlainVersionText()
                                                  : QStringLiteral("Running in Dev Mode"));
    });
    ignoring([&] {
        centred(lblabout[4], 8);
        // SERVER_INFO is read at fixed 1-based positions: 1–8 and 11–17 are trimmed, 30–49 is
        // shown as it is, and 25–29 is the connection id used by the next label.
        lblabout[4]->setText(QStringLiteral(" Server: ") + vb::RTrim(vb::Mid(info, 1, 8)) + QStringLiteral(" ") +
                             vb::RTrim(vb::Mid(info, 11, 7)) + QStringLiteral(" ") + vb::Mid(info, 30, 20));
    });
    ignoring([&] {
        centred(lblabout[5], 8);
        lblabout[5]->setText(QStringLiteral("Connection ID : ") + vb::Mid(info, 25, 5));
    });
    ignoring([&] {
        const QString& neb = DevLib::SERVER_INFO_NEB;
        centred(lblabout[6], 8);
        // A blank SERVER_INFO_NEB empties label 6; otherwise that text is cut at the same
        // positions as SERVER_INFO.
        lblabout[6]->setText(vb::RTrim(neb).isEmpty()
                                 ? QString()
                                 : QStringLiteral("NEB: ") + vb::RTrim(vb::Mid(neb, 1, 8)) + QStringLiteral(" ") +
                                       vb::RTrim(vb::Mid(neb, 11, 7)) + QStringLiteral(" ") + vb::Mid(neb, 30, 20) +
                                       QStringLiteral(" ID : ") + vb::Mid(neb, 25, 5));
    });
    ignoring([&] {
        for (int i : {9, 10, 11, 13, 14})
            centred(lblabout[i], 8);
        // Label 9 is emptied first, so with neither a launcher nor a session it shows only its
        // prefix.
        lblabout[9]->setText(QString());
    });
    // This load form of the suffix differs in spacing from the one Form_Activate uses.
    const QString suffix = securitySuffix(QStringLiteral(" GS: R"), QStringLiteral(" GS: W"));
    ignoring([&] {
        using namespace modZOLEXERequired;
        if (isLauncher()) {
            const QString year = FourDigitYear(gstrLauncherYear);
            lblabout[9]->setText(vb::RTrim(gstrLauncherUserName));
            lblabout[10]->setText(DistrictLine(gstrLauncherDiNo, gstrLauncherSite, year, suffix));
            lblabout[13]->setText(vb::RTrim(gstrLauncherServerUser));
        } else if (session) {
            const QString year = FourDigitYear(session->strUserYear());
            lblabout[9]->setText(vb::RTrim(session->strUserName()));
            const QString diNo = session->strUserDiNo();
            const QString site = session->strUserSite();
            lblabout[10]->setText(DistrictLine(diNo, site, year, suffix));
            lblabout[13]->setText(vb::RTrim(session->strServerUserName()));
        }
    });
    // The prefixes are added in their own steps, so they appear even when filling in the name
    // failed.
    ignoring([&] { lblabout[9]->setText(QStringLiteral("Client User: ") + lblabout[9]->text()); });
    ignoring([&] {
        using namespace modZiveVizu;
        lblabout[11]->setText(QStringLiteral("Server: ") + libMain::gstrServer + QStringLiteral("  Port: ") +
                              libMain::gstrPort + QStringLiteral("   Max Connection Wait: ") +
                              FSTstrConnectionWaitTime + QStringLiteral("   Keep Alive: ") + FSTstrKeepAliveSeconds +
                              QStringLiteral("   Server Data Type: ") + FSTstrServerDataType);
    });
    ignoring([&] { lblabout[13]->setText(QStringLiteral("Server User: ") + lblabout[13]->text()); });
    ignoring([&] {
        // The clock is read once per LoadStep.
        lblabout[14]->setText(QStringLiteral("Current Date/Time: ") +
                              zol::TheClock().Now().toString(QStringLiteral("MM/dd/yyyy HH:mm:ss")));
    });
    ignoring([&] { SSTab1->setCurrentIndex(0); });
    ignoring([&] { ShowVersionInfo(); });
    ignoring([&] {
        // Tabs 3 and 4 are hidden on every load.
        SSTab1->setTabVisible(3, false);
        SSTab1->setTabVisible(4, false);
    });
}

void frmAbout::ReloadMe()
{
    Traced t(QStringLiteral("frmAbout"), QStringLiteral("Sub ReloadMe"), [] { return Args().text(); });
    t.step(10, [&] { LoadStep(); });
}

// Same as ReloadMe, without the trace.
void frmAbout::ReloadForm() { LoadStep(); }

void frmAbout::cmdOk_Click()
{
    Traced t(QStringLiteral("frmAbout"), QStringLiteral("Sub cmdOK_Click"), [] { return Args().text(); });
    // Hides the window rather than closing it.
    t.step(10, [&] { Hide(); });
}

void frmAbout::Form_DblClick()
{
    // Only traces the double click.
    Traced t(QStringLiteral("frmAbout"), QStringLiteral("Sub Form_DblClick"), [] { return Args().text(); });
}

void frmAbout::changeEvent(QEvent* event)
{
    FormBase::changeEvent(event);
    // Deactivation, and activation before the form is loaded, are ignored.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && IsLoaded())
        zol::Guarded([this] { Form_Activate(); });
}

void frmAbout::Form_Activate()
{
    Traced t(QStringLiteral("frmAbout"), QStringLiteral("Sub Form_Activate"), [] { return Args().text(); });
    // This suffix has two leading blanks and a trailing one, unlike the form LoadStep uses.
    const QString suffix = securitySuffix(QStringLiteral("  GS: R "), QStringLiteral("  GS: W "));
    // The district line is rebuilt before its marker is added, so the marker
    // stands once however often the window is activated.
    if (!t.step(10, [&] {
            using namespace modZOLEXERequired;
            if (isLauncher())
                lblabout[10]->setText(
                    DistrictLine(gstrLauncherDiNo, gstrLauncherSite, FourDigitYear(gstrLauncherYear), suffix));
            else if (const auto& session = libMain::gSessionClient) {
                const QString diNo = session->strUserDiNo();
                const QString site = session->strUserSite();
                const QString year = FourDigitYear(session->strUserYear());
                lblabout[10]->setText(DistrictLine(diNo, site, year, suffix));
            } else {
                // Nothing to rebuild from: take back the marker an earlier
                // activation added.
                QString text = lblabout[10]->text();
                for (const QString& marker : {QStringLiteral(" [NONet4]"), QStringLiteral(" [Net4]")})
                    if (text.endsWith(marker))
                        text.chop(marker.size());
                lblabout[10]->setText(text);
            }
        }))
        return;
    ignoring([&] {
        // The default 0 converts to "0", which never equals the expected text, so a missing or
        // unreadable value gives the [NONet4] marker.
        const QString net = vb::CStr(GetRegistryValue(HKEY_LOCAL_MACHINE,
                                                      QStringLiteral("SOFTWARE\\Microsoft\\.NETFramework\\policy\\v4.0"),
                                                      QStringLiteral("30319"), QVariant(0)));
        // Trimming first removes the trailing blank of the activation suffix before the marker is
        // attached.
        lblabout[10]->setText(vb::Trim(lblabout[10]->text()) +
                              (net == QStringLiteral("30319-30319") ? QStringLiteral(" [Net4]")
                                                                     : QStringLiteral(" [NONet4]")));
    });
}

QVariant frmAbout::GetRegistryValue(qint32 hKey, const QString& KeyName, const QString& ValueName,
                                    const std::optional<QVariant>& DefaultValue)
{
    Traced t(QStringLiteral("frmAbout"), QStringLiteral("Function GetRegistryValue"), [&] {
        // The trace shows the default as text for plain number, text, date and boolean values, and
        // as <Variant> for any other type.
        QString shown = QStringLiteral("<Missing>");
        if (DefaultValue) {
            switch (DefaultValue->typeId()) {
            case QMetaType::Int: case QMetaType::LongLong: case QMetaType::Short: case QMetaType::UChar:
            case QMetaType::Double: case QMetaType::Float: case QMetaType::QString: case QMetaType::QDateTime:
            case QMetaType::QDate:
                shown = vb::CStr(*DefaultValue);
                break;
            case QMetaType::Bool:
                shown = DefaultValue->toBool() ? QStringLiteral("True") : QStringLiteral("False");
                break;
            default:
                shown = QStringLiteral("<Variant>");
            }
        }
        return QStringLiteral("(hKey=%1, KeyName=%2, ValueName=%3, DefaultValue=<Optional>%4)")
            .arg(hKey)
            .arg(KeyName, ValueName, shown);
    });
    // The caller's default, or an invalid QVariant when none was given, is what comes back for any
    // other root, a failed read, a missing value or an unknown type.
    QVariant result = DefaultValue.value_or(QVariant());
    // Only the machine-wide root has a store here.
    if (hKey != HKEY_LOCAL_MACHINE)
        return result;
    std::optional<about::RegValue> value;
    if (!t.step(10, [&] { value = about::MachineRegValue(KeyName, ValueName); }) || !value)
        return result;
    const QByteArray& d = value->data;
    switch (value->type) {
    case about::REG_SZ:
    case about::REG_EXPAND_SZ:
        // The last byte, the terminating NUL, is dropped; empty data gives an empty text because
        // the length is clamped at 0.
        result = QString::fromLatin1(d.left(std::max<qsizetype>(0, d.size() - 1)));
        break;
    case about::REG_DWORD: {
        // The data is cut or padded to four bytes and read little-endian: 1e 00 00 00 gives 30,
        // and ff ff ff ff gives -1 after the signed cast.
        const QByteArray four = d.leftJustified(4, '\0', true);
        quint32 n = 0;
        for (int i = 3; i >= 0; --i)
            n = (n << 8) | static_cast<quint8>(four[i]);
        result = static_cast<qint32>(n);
        break;
    }
    case about::REG_BINARY:
        result = d;
        break;
    case about::REG_MULTI_SZ:
        // Only the two closing NULs are dropped; the NULs between texts stay as separators, so
        // "a\0b\0\0" gives "a\0b".
        result = QString::fromLatin1(d.left(std::max<qsizetype>(0, d.size() - 2)));
        break;
    default:
        break;
    }
    return result;
}

void frmAbout::psmCenterText(const QString& sText)
{
    Traced t(QStringLiteral("frmAbout"), QStringLiteral("Sub psmCenterText"),
             [&] { return Args().add("sText", sText).text(); });
    t.step(10, [&] {
        const QFontMetrics fm(font());
        const auto whole = [](double twips) { return static_cast<int>(std::nearbyint(twips)); };
        // Both widths are rounded to whole twips before being halved with integer division: a
        // 9000-twip client and a 1500-twip text put the text at 4500 - 750 = 3750.
        m_currentX = whole(zol::PixelsToTwips(m_client->width())) / 2 -
                     whole(zol::PixelsToTwips(fm.horizontalAdvance(sText))) / 2;
        // The line is recorded in m_printed; update() below asks for a repaint of the client area.
        m_printed.append(PrintedText{m_currentX, m_currentY, sText});
        // The print ends the line.
        m_currentX = 0;
        // The next line starts one font height lower, converted to twips.
        m_currentY += zol::PixelsToTwips(fm.height());
        m_client->update();
    });
}
