// The About box's tool buttons: screen recording, printing and saving a
// picture of the box, the grids' output and the system-information program.

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTabWidget>

#include "about/RegistryValue.h"
#include "about/frmAbout.h"
#include "platform/os/Seams.h"
#include "runtime/FileWrite.h"
#include "runtime/Paths.h"
#include "shell/ErrLib.h"
#include "shell/ScreenCapture.h"
#include "zivevizu/Trace.h"

using modZiveVizu::Args;
using modZiveVizu::ignoring;
using modZiveVizu::Traced;

namespace {

// %NAME% references replaced by the environment's values; an undefined
// name stays as it is written, as the platform's expansion left it.
QString expandEnvironment(const QString& text)
{
    // Each %NAME% pair is matched left to right without overlap, and the text between matches is
    // copied unchanged. For example, "%TEMP%\x" with TEMP set to "C:\t" gives "C:\t\x". A lone %
    // with no partner stays as plain text.
    static const QRegularExpression ref(QStringLiteral("%([^%]+)%"));
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString out;
    qsizetype last = 0;
    for (auto it = ref.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        out += env.contains(m.captured(1)) ? env.value(m.captured(1)) : m.captured(0);
        // last marks where the previous match ended, so the text after the final match is appended
        // on return.
        last = m.capturedEnd();
    }
    return out + text.mid(last);
}

// The registry reader's buffer, in bytes.
constexpr int kKeyValueBuffer = 1024;

}  // namespace

// Only HKEY_LOCAL_MACHINE is looked up. For any other root, value stays empty, so KeyVal is
// cleared and false is returned. True means a value was found within the buffer size, even when
// its type is not turned into text.
bool frmAbout::GetKeyValue(qint32 KeyRoot, const QString& KeyName, const QString& SubKeyRef, QString& KeyVal)
{
    Traced t(QStringLiteral("frmAbout"), QStringLiteral("Function GetKeyValue"), [&] {
        return QStringLiteral("(KeyRoot=%1, KeyName=%2, SubKeyRef=%3, KeyVal=%4)")
            .arg(KeyRoot)
            .arg(KeyName, SubKeyRef, KeyVal);
    });
    std::optional<about::RegValue> value;
    if (KeyRoot == HKEY_LOCAL_MACHINE)
        t.step(10, [&] { value = about::MachineRegValue(KeyName, SubKeyRef); });
    // A missing key or value, or one longer than the buffer.
    if (!value || value->data.size() > kKeyValueBuffer) {
        KeyVal.clear();
        return false;
    }
    QByteArray data = value->data;
    // One trailing NUL terminator is dropped, so stored bytes "abc\0" read as "abc". The remaining
    // bytes are read as Latin-1, one character per byte.
    if (data.endsWith('\0'))
        data.chop(1);
    const QString text = QString::fromLatin1(data);
    switch (value->type) {
    case about::REG_SZ:
        KeyVal = text;
        break;
    case about::REG_EXPAND_SZ: {
        const QString expanded = expandEnvironment(text);
        // If the expansion comes out empty, the unexpanded text is used instead.
        KeyVal = expanded.isEmpty() ? text : expanded;
        break;
    }
    case about::REG_DWORD: {
        // The bytes are read least significant first: 01 02 00 00 gives 0x0201 = 513. If the chop
        // above removed a zero top byte, min() reads only three bytes, and the number comes out
        // the same.
        quint32 n = 0;
        for (int i = std::min<qsizetype>(4, data.size()) - 1; i >= 0; --i)
            n = (n << 8) | static_cast<quint8>(data[i]);
        KeyVal = QString::number(n);
        break;
    }
    default:
        // Read, but not as text: the caller's text stays.
        break;
    }
    return true;
}

void frmAbout::StartSysInfo()
{
    Traced t(QStringLiteral("frmAbout"), QStringLiteral("Sub StartSysInfo"), [] { return Args().text(); });
    QString path;
    bool found = false;
    // The first key's PATH value is taken as the program's full path, with no check here. The
    // second key gives a folder; MSINFO32.EXE is appended to it and must exist as a file. The
    // second key is tried only when the first is not found.
    ignoring([&] {
        QString value;
        if (GetKeyValue(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO"),
                        QStringLiteral("PATH"), value)) {
            path = value;
            found = true;
            return;
        }
        if (GetKeyValue(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location"),
                        QStringLiteral("MSINFO"), value)) {
            const QString candidate = QDir(value).filePath(QStringLiteral("MSINFO32.EXE"));
            if (!value.isEmpty() && QFileInfo(candidate).isFile()) {
                path = candidate;
                found = true;
            }
        }
    });
    // Started with an argument list, never through a shell.
    if (found && !path.trimmed().isEmpty() && QFileInfo(path).isFile() &&
        zol::launcher().StartDetached(path, {}))
        return;
    // This is reached when neither key gave an existing file or the launch did not start.
    zol::MsgBox(QStringLiteral("System Information Is Unavailable At This Time"), zol::vbOKOnly);
}

void frmAbout::cmdSysinfo_Click()
{
    Traced t(QStringLiteral("frmAbout"), QStringLiteral("Sub cmdSysinfo_Click"), [] { return Args().text(); });
    t.step(10, [&] { StartSysInfo(); });
}

// Unlike the other buttons, recording is passed straight to ErrLib without a Traced wrapper.
void frmAbout::cmdCapture_Click() { ErrLib::RecordMyScreen(); }

void frmAbout::cmdPrint_Click()
{
    Traced t(QStringLiteral("frmAbout"), QStringLiteral("Sub cmdPrint_Click"), [] { return Args().text(); });
    t.step(10, [&] { modZOLEXERequired::PrintFormPicture(*this); });
}

QString frmAbout::ScreenFile()
{
    // The name is fixed, so every save targets the same path in the user's temp folder.
    return zol::paths::UserFolder(zol::paths::kTempFolder) + QStringLiteral("/tempscreen.jpg");
}

void frmAbout::cmdSave_Click()
{
    Traced t(QStringLiteral("frmAbout"), QStringLiteral("Sub cmdSave_Click"), [] { return Args().text(); });
    const QString file = ScreenFile();
    QString reason;
    // If the folder cannot be made, a reason is set and no picture is taken.
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) {
        reason = QStringLiteral("the folder cannot be made");
    } else {
        // The JPEG is encoded into memory first. WriteWholeFile gets the bytes only after the
        // encode succeeds, so a failed encode never reaches the file.
        const QImage picture = grab().toImage();
        QByteArray jpeg;
        QBuffer out(&jpeg);
        out.open(QIODevice::WriteOnly);
        QImageWriter writer(&out, "jpg");
        if (picture.isNull())
            reason = QStringLiteral("no picture of the window could be taken");
        else if (!writer.write(picture))
            reason = writer.errorString();
        else
            reason = zol::WriteWholeFile(file, jpeg);
    }
    // Success is told only when the file was written.
    if (reason.isEmpty())
        zol::MsgBox(QStringLiteral("The screen has been save to the file: ") + QDir::toNativeSeparators(file),
                    zol::vbInformation, QStringLiteral("Save screen as picture"));
    else
        zol::MsgBox(QStringLiteral("The screen could not be saved to the file: ") + QDir::toNativeSeparators(file) +
                        QStringLiteral(" (") + reason + QStringLiteral(")"),
                    zol::vbExclamation, QStringLiteral("Save screen as picture"));
}

zol::ZOLDataGrid* frmAbout::GridForOutput() const
{
    // Tab index 1 selects the file-info grid; every other tab, including 0, selects the Usersec
    // grid.
    return SSTab1->currentIndex() == 1 ? zdgFileInfo : zdgUsersec;
}

void frmAbout::Command1_Click()
{
    Traced t(QStringLiteral("frmAbout"), QStringLiteral("Sub Command1_Click"), [] { return Args().text(); });
    // The grid is chosen at click time, so whichever tab is showing decides the output.
    t.step(10, [&] { GridForOutput()->OutputGrid(); });
}
