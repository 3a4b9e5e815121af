// The About box's package tab: the sections of the package file and the
// versions of the launcher's program files.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>

#include "about/frmAbout.h"
#include "runtime/Paths.h"
#include "session/ZOLClass.h"
#include "shell/modZOLEXERequired.h"
#include "zivevizu/Trace.h"

using modZiveVizu::Args;
using modZiveVizu::ignoring;
using modZiveVizu::Traced;

namespace {
const QString kCrLf = QStringLiteral("\r\n");
}

QString frmAbout::PackageFile()
{
    // package.txt in the user's updates folder; both this tab and the window caption read their
    // sections from it.
    return zol::paths::UserFolder(zol::paths::kUpdatesFolder) + QStringLiteral("/package.txt");
}

QString frmAbout::GetFieldFromPackage(const QString& strFileName, const QString& strFieldName)
{
    // Returns the section as ReadPackageSection gives it; LoadStep cuts it at the first CRLF,
    // while the tab shows it whole.
    return ZOLClass::ReadPackageSection(strFileName, strFieldName);
}

void frmAbout::ShowVersionInfo()
{
    // Option 4 swaps the text box for the file grid and returns early, so the build and install
    // labels keep what an earlier option wrote.
    if (optVersion[4]->isChecked()) {
        lblVersion[0]->setText(QStringLiteral("File Versions"));
        txtZOLVersion->setVisible(false);
        zdgFileInfo->SetVisible(true);
        return;
    }
    txtZOLVersion->setVisible(true);
    zdgFileInfo->SetVisible(false);
    const QString file = PackageFile();
    const auto section = [&](const char* name) { return GetFieldFromPackage(file, QString::fromLatin1(name)); };
    QString title;
    QString text;
    // The options are checked in order 0 to 3; if none is checked, the title and the text are set
    // empty.
    if (optVersion[0]->isChecked()) {
        title = QStringLiteral("Package Description");
        text = QStringLiteral("Version: ") + section("$version") + QStringLiteral("Build date and time: ") +
               section("$Build Date And Time") + kCrLf + kCrLf + section("$Package");
    } else if (optVersion[1]->isChecked()) {
        title = QStringLiteral("Site Description of Package");
        text = section("$Client Description");
    } else if (optVersion[2]->isChecked()) {
        title = QStringLiteral("Users Defined for Package");
        text = section("$User");
    } else if (optVersion[3]->isChecked()) {
        title = QStringLiteral("Patch History");
        text = section("$Patch");
    }
    lblVersion[0]->setText(title);
    txtZOLVersion->setPlainText(text);
    lblVersion[3]->setText(section("$Build"));
    // Only the first letter of $Install counts, in any case: "beta" gives Beta, "dev" gives
    // Development, and anything else, an empty section included, gives Production.
    const QString install = section("$Install").left(1).toUpper();
    lblVersion[1]->setText(install == QLatin1String("D")   ? QStringLiteral("Development")
                           : install == QLatin1String("B") ? QStringLiteral("Beta")
                                                           : QStringLiteral("Production"));
}

namespace {

// A program file of the launcher's folder: by the last three letters of its
// name as on Windows, and on Linux a shared library or an executable file
// without an extension.
bool isProgramFile(const QFileInfo& file)
{
    const QString name = file.fileName();
    // The extension test takes the last three letters with or without a dot, ignoring case:
    // "a.DLL" passes, and so would a name such as "myexe".
    const QString last3 = name.right(3).toLower();
    if (last3 == QLatin1String("dll") || last3 == QLatin1String("exe") || last3 == QLatin1String("ocx"))
        return true;
    // This test is case-sensitive: "libx.so" and "libx.so.2" pass, "libx.SO" does not.
    if (name.endsWith(QLatin1String(".so")) || name.contains(QLatin1String(".so.")))
        return true;
    return !name.contains(QLatin1Char('.')) && file.isExecutable();
}

// Linux files carry no version resource; a shared library's name carries
// its version after ".so.".
QString versionOf(const QFileInfo& file)
{
    // Captures what follows a ".so." when only digits and dots come after it up to the end:
    // "libx.so.1.2" gives "1.2", and "libx.so" gives an empty version.
    static const QRegularExpression soVersion(QStringLiteral("\\.so\\.([0-9][0-9.]*)$"));
    const QRegularExpressionMatch m = soVersion.match(file.fileName());
    return m.hasMatch() ? m.captured(1) : QString();
}

}  // namespace

void frmAbout::GetFileInfo()
{
    // Every failure is passed over: a missing folder gives an empty list.
    mudtFileInfo = {udtFileInfo{}};
    // Element 0 is an empty placeholder, so files take elements 1..n and grid row i shows element
    // i; an error while listing keeps whatever was appended so far.
    ignoring([&] {
        const QDir folder(modZOLEXERequired::gInstallRoot + QLatin1Char('/') + zol::paths::kLauncherFolder);
        // Ordinary files only, as the listing without hidden or system files
        // gave them; by name, so the list does not change from run to run.
        const QFileInfoList files = folder.entryInfoList(QDir::Files, QDir::Name);
        for (const QFileInfo& file : files) {
            if (!isProgramFile(file))
                continue;
            // The version is empty for anything but a versioned shared library; the date is the
            // file's last-modified time.
            mudtFileInfo.append(udtFileInfo{file.fileName(), versionOf(file), file.lastModified()});
        }
    });
    // size()-1 is the number of files found, the placeholder not counted; it is 0 when the listing
    // failed.
    ignoring([&] { zdgFileInfo->Reload(4, static_cast<int>(mudtFileInfo.size()) - 1); });
}

void frmAbout::optVersion_Click(int Index)
{
    Traced t(QStringLiteral("frmAbout"), QStringLiteral("Sub optVersion_Click"),
             [Index] { return Args().add("Index", Index).text(); });
    // Index is only traced; ShowVersionInfo works out for itself which option is checked.
    t.step(10, [&] { ShowVersionInfo(); });
}

void frmAbout::zdgFileInfo_FetchColumnSetup(int& ColumnNumber, QString& ColName, zol::FieldControlType& ControlType,
                                            QString& ComboMaskList, zol::FieldControlAlign& Alignment,
                                            bool& Password, bool& DisplayOnly, short& AdtlColWidth, short& maxlen,
                                            bool& IsVisible, bool& IsDate, QString& ZOLTagList,
                                            zol::ZOLCollectionPtr& ExtraParams)
{
    // The trace text lists every argument; the two enum arguments and the collection are shown by
    // their type names only.
    Traced t(QStringLiteral("frmAbout"), QStringLiteral("Sub zdgFileInfo_FetchColumnSetup"), [&] {
        return Args()
            .add("ColumnNumber", ColumnNumber)
            .add("ColName", ColName)
            .object("ControlType", QStringLiteral("ZOLGrid.FieldControlType"))
            .add("ComboMaskList", ComboMaskList)
            .object("Alignment", QStringLiteral("ZOLGrid.FieldControlAlign"))
            .add("Password", Password)
            .add("DisplayOnly", DisplayOnly)
            .add("AdtlColWidth", AdtlColWidth)
            .add("maxlen", maxlen)
            .add("IsVisible", IsVisible)
            .add("IsDate", IsDate)
            .add("ZOLTagList", ZOLTagList)
            .object("ExtraParams", QStringLiteral("ZOLKernel.ZOLCollection"))
            .text();
    });
    (void)ControlType;
    (void)Alignment;
    (void)ExtraParams;
    // An error here is dropped: the column stays as far as it got.
    ignoring([&] {
        // Columns other than 1 to 3 keep the values the grid passed in.
        switch (ColumnNumber) {
        case 1:
            ColName = QStringLiteral("File Name");
            DisplayOnly = true;
            AdtlColWidth = 1600;
            break;
        case 2:
            ColName = QStringLiteral("Version");
            DisplayOnly = true;
            AdtlColWidth = 500;
            break;
        case 3:
            ColName = QStringLiteral("System File Date");
            DisplayOnly = true;
            AdtlColWidth = 1100;
            break;
        default:
            break;
        }
    });
}

void frmAbout::zdgFileInfo_FetchCellValue(int ColumnNumber)
{
    Traced t(QStringLiteral("frmAbout"), QStringLiteral("Sub zdgFileInfo_FetchCellValue"),
             [&] { return Args().add("ColumnNumber", ColumnNumber).text(); });
    ignoring([&] {
        // Starts at 1 to skip the placeholder; row i is element i.
        for (int i = 1; i < mudtFileInfo.size(); ++i) {
            const udtFileInfo& f = mudtFileInfo[i];
            switch (ColumnNumber) {
            case 1: zdgFileInfo->SetCell(i, ColumnNumber, f.strFileTitle); break;
            case 2: zdgFileInfo->SetCell(i, ColumnNumber, f.strVersion); break;
            // The date is handed to the grid as the stored date-time, not as text.
            case 3: zdgFileInfo->SetCell(i, ColumnNumber, f.dtmLastModified); break;
            default: break;
            }
        }
    });
}
