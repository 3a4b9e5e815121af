// The About box's two support texts: the support-information file that a
// screen recording carries and the version text copied to the clipboard and
// saved on request. Neither holds the session identifier, the keys, the
// sentinels or the security parameters.

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

#include "about/frmAbout.h"
#include "platform/controls/Forms.h"
#include "platform/os/Seams.h"
#include "runtime/FileWrite.h"
#include "runtime/Paths.h"
#include "shell/frmStatus.h"
#include "shell/libMain.h"
#include "zivevizu/Trace.h"
#include "zivevizu/modZiveVizu.h"

using modZiveVizu::Args;
using modZiveVizu::ignoring;
using modZiveVizu::Traced;

namespace {

const QString kCrLf = QStringLiteral("\r\n");
// The information labels the support texts carry, in their order.
constexpr int kInfoLabels[] = {3, 4, 5, 6, 9, 10, 11, 13, 14};

// Trailing blanks removed, every remaining blank shown as "^", then cut or
// padded to the width.
QString marked(const QString& text, int width)
{
    QString s = vb::RTrim(text);
    s.replace(QLatin1Char(' '), QLatin1Char('^'));
    return s.leftJustified(width, QLatin1Char(' '), true);
}

const QString kRuler1 = QString(20, QLatin1Char(' ')) + QStringLiteral("1111111111222222222233333333334444444444"
                                                                        "555555555566666666667");
const QString kRuler2 = QStringLiteral("12345678 - ") + QStringLiteral("1234567890").repeated(7);

// The support texts carry package sections, which may hold any character:
// they are written in the encoding GetFieldFromPackage reads the package
// file in, so a name with letters beyond ASCII comes back as it stood.
QByteArray encoded(const QString& text)
{
    return text.toUtf8();
}

}  // namespace

QString frmAbout::UsersecRow(const QString& line)
{
    return marked(vb::Mid(line, 1, 8), 8) + QStringLiteral(" - ") + marked(vb::Mid(line, 9, 70), 70) +
           QStringLiteral(" - Origin:") + vb::Mid(line, 81, 8).leftJustified(8, QLatin1Char(' ')) +
           QStringLiteral(" - Name/User/DI:") + vb::Mid(line, 89, 8).leftJustified(8, QLatin1Char(' '));
}

QString frmAbout::UserInfoText() const
{
    QStringList lines;
    lines << QStringLiteral("ZOLPathDataHUBUser:") + libMain::ZOLPathDataHUBUser;
    using modZiveVizu::FSTstrCID, modZiveVizu::FSTstrPort, modZiveVizu::FSTstrServer, modZiveVizu::FSTstrUserName,
        modZiveVizu::FSTstrServerUserName, modZiveVizu::FSTstrUserSite, modZiveVizu::FSTstrUserYear,
        modZiveVizu::FSTstrUserDiNo, modZiveVizu::FSTstrUserDiName, modZiveVizu::FSTstrHUBVersion,
        modZiveVizu::FSTstrKeepAliveSeconds, modZiveVizu::FSTstrConnectionWaitTime, modZiveVizu::FSTstrServerDataType;
    const std::pair<const char*, const QString*> values[] = {
        {"FSTstrCID:", &FSTstrCID},
        {"FSTstrPort:", &FSTstrPort},
        {"FSTstrServer:", &FSTstrServer},
        {"FSTstrUserName:", &FSTstrUserName},
        {"FSTstrServerUserName:", &FSTstrServerUserName},
        {"FSTstrUserSite:", &FSTstrUserSite},
        {"FSTstrUserYear:", &FSTstrUserYear},
        {"FSTstrUserDiNo:", &FSTstrUserDiNo},
        {"FSTstrUserDiName:", &FSTstrUserDiName},
        {"FSTstrHUBVersion:", &FSTstrHUBVersion},
        {"FSTstrKeepAliveSeconds:", &FSTstrKeepAliveSeconds},
    };
    for (const auto& [name, value] : values)
        lines << QString::fromLatin1(name) + *value;
    // A wait that does not read as a number leaves its line out.
    if (vb::IsNumeric(QVariant(FSTstrConnectionWaitTime)))
        lines << QStringLiteral("FSTstrConnectionWaitTime:") + vb::Str(vb::CDbl(QVariant(FSTstrConnectionWaitTime)));
    lines << QStringLiteral("FSTstrServerDataType:") + FSTstrServerDataType;
    lines << QStringLiteral("------");
    for (int i : kInfoLabels)
        lines << QStringLiteral("lblabout(%1).Caption:").arg(i) + lblabout.at(i)->text();
    const QString package = PackageFile();
    lines << QStringLiteral("Version:") + GetFieldFromPackage(package, QStringLiteral("$version"));
    lines << QStringLiteral("Package info:") + GetFieldFromPackage(package, QStringLiteral("$Package"));
    lines << QStringLiteral("Usersec:");
    for (long i = 1; i <= strUsersecLines.UBound(); ++i)
        lines << UsersecRow(strUsersecLines[i]);
    lines << QStringLiteral("------EOD------");
    return lines.join(kCrLf);
}

void frmAbout::SaveUserInfoToFile(const QString& strFile)
{
    // A read-only file stays, and then nothing is written.
    if (QFileInfo::exists(strFile) && !QFileInfo(strFile).isWritable())
        return;
    QString text;
    if (!ignoring([&] { text = UserInfoText(); }))
        return;
    // The hand-off goes on without the file; the old one stays whole, and
    // the status log says why.
    const QString why = zol::WriteWholeFile(strFile, encoded(text + kCrLf));
    if (!why.isEmpty())
        ignoring([&] {
            zol::Forms::Get<frmStatus>().Add_status(
                0, QStringLiteral("Support information not written to %1: %2").arg(strFile, why));
        });
}

QString frmAbout::VersionInfoText() const
{
    QString block = kRuler1 + kCrLf + kRuler2 + kCrLf;
    int counter = 0;
    for (long i = 1; i <= strUsersecLines.UBound(); ++i) {
        if (++counter == 5) {
            counter = 1;
            block += kRuler2 + kCrLf;
        }
        block += UsersecRow(strUsersecLines[i]) + kCrLf;
    }
    QString text = QString(7, QLatin1Char(' ')) + lblabout.at(3)->text() + kCrLf;
    for (int i : {4, 5, 6, 9, 10, 11, 13, 14})
        text += lblabout.at(i)->text() + kCrLf;
    const QString package = PackageFile();
    text += kCrLf;
    text += QStringLiteral("Version: ") + GetFieldFromPackage(package, QStringLiteral("$version")) + kCrLf;
    text += kCrLf;
    text += QStringLiteral("Package info: ") + kCrLf;
    text += GetFieldFromPackage(package, QStringLiteral("$Package")) + kCrLf + kCrLf;
    text += QStringLiteral("Patch history: ") + kCrLf;
    text += GetFieldFromPackage(package, QStringLiteral("$Patch History")) + kCrLf + kCrLf;
    text += QStringLiteral("Usersec:") + kCrLf + block;
    return text;
}

void frmAbout::cmdVersionCopy_Click()
{
    Traced t(QStringLiteral("frmAbout"), QStringLiteral("Sub cmdVersionCopy_Click"), [] { return Args().text(); });
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!t.step(10, [&] { clipboard->clear(); }))
        return;
    if (!t.step(20, [&] { clipboard->setText(VersionInfoText()); }))
        return;
    if (zol::MsgBox(QStringLiteral("Save Info to a File?"), zol::vbYesNo, QStringLiteral("Save Version Info")) !=
        zol::vbYes)
        return;
    QString text;
    if (!t.step(30, [&] { text = VersionInfoText(); }))
        return;
    t.step(40, [&] { SaveInfoTextAs(text); });
}

void frmAbout::SaveInfoTextAs(const QString& text)
{
    // The dialog asks before it lets an existing file be replaced.
    const QString path = zol::SaveFileName(QString(), QStringLiteral("VersionInfo.txt"), QString());
    if (path.isEmpty())
        return;
    const QString reason = zol::WriteWholeFile(path, encoded(text + kCrLf));
    if (!reason.isEmpty()) {
        zol::MsgBox(QStringLiteral("The version information could not be saved to the file: ") +
                        QDir::toNativeSeparators(path) + QStringLiteral(" (") + reason + QStringLiteral(")"),
                    zol::vbExclamation, QStringLiteral("Save Version Info"));
        return;
    }
    // The file browser opens on the user's log folder, wherever the file went.
    const QString logFolder = zol::paths::UserFolder(zol::paths::kLogFolder);
    QDir().mkpath(logFolder);
    about::OpenUrl(QUrl::fromLocalFile(logFolder));
}
