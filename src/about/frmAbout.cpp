#include "about/frmAbout.h"

#include <QFile>
#include <QFileInfo>

#include "platform/runtime/AppInfo.h"
#include "platform/controls/PictureBox.h"
#include "platform/runtime/Paths.h"
#include "protocol/HubTypes.h"
#include "platform/runtime/ZOLCollection.h"
#include "session/SessionRequests.h"
#include "shell/Wait.h"
#include "zivevizu/Trace.h"
#include "zivevizu/modZiveVizu.h"

using modZiveVizu::ignoring;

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

}  // namespace

frmAbout::frmAbout() : FormBase(QStringLiteral("frmAbout"))
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    zol::PlaceTwips(this, 3210, 2820, 13005, 8850);
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14}) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("lblabout(%1)").arg(i));
        lblabout[i] = label;
    }
    strUsersecLines.ReDim(0, 0);
}

zol::PictureBox& frmAbout::AddPictureBox(const QString& name)
{
    for (const QWidget* w : findChildren<QWidget*>())
        if (w->objectName().compare(name, Qt::CaseInsensitive) == 0)
            vb::Raise(727, QStringLiteral("frmAbout"),
                      QStringLiteral("There is already a control with the name '%1'").arg(name));
    return *new zol::PictureBox(name, this);
}

QString frmAbout::PackageFile()
{
    return zol::paths::UserFolder(zol::paths::kUpdatesFolder) + QStringLiteral("/package.txt");
}

QString frmAbout::GetFieldFromPackage(const QString& strFileName, const QString& strFieldName)
{
    QFile file(strFileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString key = strFieldName.toLower();
    QString result;
    bool inSection = false;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // The text after the last line break is a line only when it holds something.
        if (i == lines.size() - 1 && line.isEmpty())
            break;
        if (!inSection) {
            inSection = line.toLower().contains(key);
            continue;
        }
        if (line.startsWith(QLatin1Char('$')))
            break;
        // Leading empty or blank lines run into the first line of text.
        if (!vb::RTrim(result).isEmpty())
            result += kCrLf;
        result += line;
    }
    return result;
}

QString frmAbout::UsersecRow(const QString& line)
{
    return marked(vb::Mid(line, 1, 8), 8) + QStringLiteral(" - ") + marked(vb::Mid(line, 9, 70), 70) +
           QStringLiteral(" - Origin:") + vb::Mid(line, 81, 8).leftJustified(8, QLatin1Char(' ')) +
           QStringLiteral(" - Name/User/DI:") + vb::Mid(line, 89, 8).leftJustified(8, QLatin1Char(' '));
}

void frmAbout::Form_Load()
{
    // Only the first line of each section counts.
    const auto firstLine = [](QString text) { return text.left(text.indexOf(kCrLf)); };
    const QString package = PackageFile();
    const QString version =
        QStringLiteral(" - Software Version: ") + firstLine(GetFieldFromPackage(package, QStringLiteral("$version")));
    const QString build =
        QStringLiteral(" ") + firstLine(GetFieldFromPackage(package, QStringLiteral("$Build Date And Time")));
    if (zol::App::Title() == QStringLiteral("ZOLAccountsReceivable"))
        SetCaption(QStringLiteral("About ZOL/TALVO Invoicing/Billing Management") + version + build);
    else
        SetCaption(QStringLiteral("About ZOL/TALVO ") + zol::App::Title() + version + build);
    Move(0, 0);

    // From here a step that fails is skipped without a word.
    ignoring([&] { LoadUsersec(false); });
}

void frmAbout::LoadUsersec(bool booRefresh)
{
    if (m_loadingUsersec)
        return;
    m_loadingUsersec = true;
    const QString splash = QStringLiteral("FRMSPLASH");
    const QString no2 = QStringLiteral("NOFORM2"), no3 = QStringLiteral("NOFORM3"), no4 = QStringLiteral("NOFORM4");
    modZOLEXERequired::EnableForms(false, splash, no2, no3, no4, false);
    modZOLEXERequired::SetHourglass(true);

    zol::ZOLCollectionPtr reply;
    ignoring([&] { reply = modZOLEXERequired::UsersecRequestAll(booRefresh); });
    strUsersecLines.ReDim(0, 0);
    if (reply) {
        for (const QVariant& item : *reply) {
            const long n = strUsersecLines.UBound() + 1;
            strUsersecLines.ReDimPreserve(n);
            // An item that is not an entry leaves its line empty.
            if (item.canConvert<DEDaru::UsersecItem>()) {
                const auto entry = item.value<DEDaru::UsersecItem>();
                strUsersecLines[n] = (entry.Program + QString(8, QLatin1Char(' '))).left(8) + entry.parms +
                                     QString(90, QLatin1Char(' '));
            }
        }
    }
    // Whole lines by character code: the id decides, the parameters break ties.
    const long n = strUsersecLines.UBound();
    for (long i = 1; i < n; ++i)
        for (long j = i + 1; j <= n; ++j)
            if (QString::compare(strUsersecLines[i], strUsersecLines[j]) > 0) {
                strUsersecLines[0] = strUsersecLines[i];
                strUsersecLines[i] = strUsersecLines[j];
                strUsersecLines[j] = strUsersecLines[0];
            }

    modZOLEXERequired::EnableForms(true, splash, no2, no3, no4, false);
    modZOLEXERequired::SetHourglass(false);
    m_loadingUsersec = false;
}

void frmAbout::SaveUserInfoToFile(const QString& strFile)
{
    // A read-only file stays, and then nothing is written.
    if (QFileInfo::exists(strFile) && QFileInfo(strFile).isWritable())
        QFile::remove(strFile);
    QFile file(strFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;

    QStringList lines;
    lines << QStringLiteral("ZOLPathDataHUBUser:");  // the data path is never set in this program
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
    // Single-byte text for its reader; a character beyond it is written as "?".
    file.write((lines.join(kCrLf) + kCrLf).toLatin1());
    file.close();
}
