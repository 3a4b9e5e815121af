// The results window: result lines at the top or the bottom, clearing, the
// right-click menu and saving either box to a text file.

#include <QAction>
#include <QFileInfo>
#include <QMenu>

#include "connection/ReplyBounds.h"
#include "console/ResultsBox.h"
#include "console/frmMain.h"
#include "platform/controls/Forms.h"
#include "platform/os/Seams.h"
#include "runtime/FileWrite.h"
#include "platform/controls/ZOLControls.h"
#include "shell/frmStatus.h"
#include "zivevizu/Trace.h"

using modZiveVizu::Args;
using modZiveVizu::Traced;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

}  // namespace

void frmMain::AddResultMessage(const QString& newmessage)
{
    // A line of millions of characters (one reply's whole text) cannot be
    // drawn: it keeps its head and says how much more there was.
    const qsizetype over = newmessage.size() - connection::bounds::MaxLineChars;
    const QString line = over <= 0 ? newmessage + kCrLf
                                   : newmessage.left(connection::bounds::MaxLineChars) +
                                         QStringLiteral(" ... (%1 more characters left out)").arg(over) + kCrLf;
    if (zcbMessageBottom->Value() != 0)
        rtbServerResponse->AddAtBottom(line);
    else
        rtbServerResponse->AddAtTop(line);
}

void frmMain::cmdclrresults_Click()
{
    rtbServerResponse->SetText(QStringLiteral(" "));
}

void frmMain::rtbServerResponse_MouseUp(int Button, int Shift, float X, float Y)
{
    Traced t(QStringLiteral("frmMain"), QStringLiteral("Sub rtbServerResponse_MouseUp"), [&] {
        return Args().add("Button", Button).add("Shift", Shift).add("X", double(X)).add("Y", double(Y));
    });
    constexpr int kRightButton = 2;
    if (Button != kRightButton)
        return;
    t.step(10, [&] {
        const QPoint at(zol::TwipsToPixels(int(X)), zol::TwipsToPixels(int(Y)));
        mnuPopAll->popup(rtbServerResponse->mapToGlobal(at));
    });
}

void frmMain::mnuPop_Click(int Index)
{
    Traced t(QStringLiteral("frmMain"), QStringLiteral("Sub mnuPop_Click"), [&] { return Args().add("Index", Index); });
    switch (Index) {
    case 0:
        t.step(10, [this] { rtbServerResponse->SetText(QStringLiteral(" ")); });
        break;
    case 1:
    case 2:
        SaveBoxToFile(Index);
        break;
    default:
        break;
    }
}

void frmMain::SaveBoxToFile(int Index)
{
    // Nothing here reaches the trap: a cancelled dialog ends the save
    // without a word, and a file that cannot be written is reported.
    const QString title = Index == 1 ? QStringLiteral("Save results window as") : QStringLiteral("Save raw results as");
    QString chosen;
    modZiveVizu::ignoring(
        [&] { chosen = zol::SaveFileName(title, m_saveFileName, QStringLiteral("Text Files (*.txt)")); });
    if (chosen.isEmpty())
        return;
    // The default extension, for a name typed without one.
    if (QFileInfo(chosen).suffix().isEmpty())
        chosen += QStringLiteral(".txt");
    m_saveFileName = chosen;

    console::ResultsBox* box = Index == 1 ? rtbServerResponse : rtbRawResults;
    const QString error = zol::WriteWholeFile(chosen, box->Text().toUtf8());
    if (error.isEmpty())
        return;
    const QString what = Index == 1 ? QStringLiteral("results window") : QStringLiteral("raw data");
    modZiveVizu::ignoring([&] {
        zol::Forms::Get<frmStatus>().Add_status(0, QStringLiteral("Save %1 to file failed: %2: %3").arg(what, chosen, error));
    });
    modZiveVizu::ignoring([&] {
        zol::MsgBox(QStringLiteral("The %1 could not be saved to %2: %3").arg(what, chosen, error), zol::vbExclamation);
    });
}
