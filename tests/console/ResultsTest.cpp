// The results window: line order, clearing, the held-back lines, the caret,
// the right-click menu, and saving either box to a file.

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTimer>
#include <QtTest/QTest>

#include "console/ConsoleTestSupport.h"
#include "shell/DevLib.h"
#include "shell/frmStatus.h"
#include "support/FileSizeLimit.h"

using namespace consoletest;
using console::ResultsBox;

namespace {

void addLines(frmMain& w, const QStringList& lines)
{
    for (const QString& l : lines)
        w.AddResultMessage(l);
}

}  // namespace

TEST_F(ConsoleTest, ResultLinesGoToTheBottomOrTheTopAndAfterAClearBesideTheBlank)
{
    frmMain& w = start();
    struct Case {
        const char* name;
        bool clearFirst;
        int bottom;
        QString expected;
    };
    const QList<Case> cases{
        {"bottom", false, 1, "A\r\nB\r\nC\r\n"},
        {"top", false, 0, "C\r\nB\r\nA\r\n"},
        {"bottom after a clear", true, 1, " A\r\nB\r\nC\r\n"},
        {"top after a clear", true, 0, "C\r\nB\r\nA\r\n "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.rtbServerResponse->SetText(QString());
        if (c.clearFirst)
            w.cmdclrresults->click();
        w.zcbMessageBottom->SetValue(c.bottom);
        addLines(w, {"A", "B", "C"});
        EXPECT_EQ(results(), c.expected);
        // What the screen shows follows once events have run.
        EXPECT_EQ(w.rtbServerResponse->toPlainText(), QString(c.expected).replace(kCrLf, QStringLiteral("\n")));
    }

    // The side changes for the next line only.
    w.rtbServerResponse->SetText(QString());
    w.zcbMessageBottom->SetValue(1);
    addLines(w, {"1", "2"});
    w.zcbMessageBottom->SetValue(0);
    addLines(w, {"3"});
    w.zcbMessageBottom->SetValue(1);
    addLines(w, {"4"});
    EXPECT_EQ(results(), QStringLiteral("3\r\n1\r\n2\r\n4\r\n"));

    // The raw-data box is not touched by clearing.
    w.rtbRawResults->SetText(QStringLiteral(" \r\nrec"));
    w.mnuPop[0]->trigger();
    EXPECT_EQ(results(), QStringLiteral(" "));
    EXPECT_EQ(w.rtbRawResults->Text(), QStringLiteral(" \r\nrec"));
}

TEST(ResultsBox, KeepsTheTextExactAndWritesHeldBackLinesBeforeAnyRead)
{
    ResultsBox box;
    box.SetText(QStringLiteral(" "));
    box.AddAtBottom(QStringLiteral("lone\nLF\r\n"));
    box.AddAtTop(QStringLiteral("lone\rCR\r\n"));
    EXPECT_TRUE(box.HasHeldBack());
    EXPECT_EQ(box.Text(), QStringLiteral("lone\rCR\r\n lone\nLF\r\n"));  // exact, line ends and all
    EXPECT_FALSE(box.HasHeldBack());  // reading wrote them out
    EXPECT_EQ(box.toPlainText(), QStringLiteral("lone\nCR\n lone\nLF\n"));
    EXPECT_EQ(box.Length(), box.Text().size());

    // Clearing drops what was held back.
    box.AddAtBottom(QStringLiteral("gone\r\n"));
    box.SetText(QStringLiteral(" "));
    QCoreApplication::processEvents();
    EXPECT_EQ(box.toPlainText(), QStringLiteral(" "));
}

TEST(ResultsBox, TheCaretKeepsItsPlaceAndInsertsGoWhereItStands)
{
    ResultsBox box;
    box.SetText(QString());
    for (const char* line : {"one\r\n", "two\r\n", "three\r\n"})
        box.AddAtBottom(QString::fromLatin1(line));
    box.Flush();

    // The user puts the caret at the start of "two" (screen position 4).
    QTextCursor c = box.textCursor();
    c.setPosition(4);
    box.setTextCursor(c);
    EXPECT_EQ(box.CaretOffset(), 5);

    // Lines added above move it along with its line.
    box.AddAtTop(QStringLiteral("zero\r\n"));
    box.InsertAtCaret(QStringLiteral("Server timesout retrieving values"));
    EXPECT_EQ(box.Text(), QStringLiteral("zero\r\none\r\nServer timesout retrieving valuestwo\r\nthree\r\n"));
    EXPECT_EQ(box.toPlainText(), QString(box.Text()).replace(kCrLf, QStringLiteral("\n")));

    // A selection is kept, not replaced.
    c = box.textCursor();
    c.setPosition(0);
    c.setPosition(4, QTextCursor::KeepAnchor);
    box.setTextCursor(c);
    box.InsertAtCaret(QStringLiteral("!"));
    EXPECT_TRUE(box.Text().startsWith(QStringLiteral("zero!\r\none")));
}

TEST_F(ConsoleTest, RightClickOpensTheMenuWhateverTheModifiers)
{
    frmMain& w = start();
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QWidget* viewport = w.rtbServerResponse->viewport();
    // Any other menu that opens (the box's own, which runs its own loop on
    // the press) is noted and closed, so the click comes back.
    QStringList otherMenus;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* popup = QApplication::activePopupWidget();
        if (popup && popup != w.mnuPopAll) {
            otherMenus << popup->metaObject()->className();
            popup->close();
        }
    });
    watch.start(5);
    const struct {
        Qt::MouseButton button;
        Qt::KeyboardModifiers mods;
        bool opens;
    } cases[] = {{Qt::LeftButton, Qt::NoModifier, false},
                 {Qt::MiddleButton, Qt::NoModifier, false},
                 {Qt::RightButton, Qt::NoModifier, true},
                 {Qt::RightButton, Qt::ShiftModifier, true},
                 {Qt::RightButton, Qt::ControlModifier, true}};
    for (const auto& c : cases) {
        w.mnuPopAll->hide();
        // Through the window system's door, as a real click comes: that is
        // where Qt makes the context-menu event of a right press.
        QTest::mouseClick(w.windowHandle(), c.button, c.mods, viewport->mapTo(&w, QPoint(20, 10)));
        zoltest::settle(20);
        EXPECT_EQ(w.mnuPopAll->isVisible(), c.opens) << int(c.button) << " " << int(c.mods);
    }
    w.mnuPopAll->hide();
    EXPECT_EQ(otherMenus, QStringList());

    QStringList captions;
    for (QAction* a : w.mnuPop)
        captions << a->text();
    EXPECT_EQ(captions, QStringList({"Clear Results\tShift+F1", "Save results window to file\tShift+F9",
                                     "Save raw data to file\tF9"}));
    for (QAction* a : w.mnuPop)
        EXPECT_TRUE(a->shortcut().isEmpty());  // the window's keys act, once
}

// ---- Saving ----------------------------------------------------------------------------------

TEST_F(ConsoleTest, SavingWritesTheBoxExactlyAndKeepsTheDialogsFileName)
{
    frmMain& w = start();
    auto& dialogs = zoltest::dialogs();
    const QString folder = zoltest::makeDir(QStringLiteral("saved"));
    w.zcbMessageBottom->SetValue(1);
    addLines(w, {"Server Response 00", QString::fromUtf8("caf\u00e9 line")});

    dialogs.SetNextText(folder + QStringLiteral("/results"));  // typed without an extension
    w.mnuPop_Click(1);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].prompt, QStringLiteral("Save results window as"));
    EXPECT_EQ(zoltest::readFile(folder + QStringLiteral("/results.txt")),
              QByteArray("Server Response 00\r\ncaf\xc3\xa9 line\r\n"));

    // Raw data after a command without data: the one blank. The dialog
    // starts from the name chosen last.
    w.rtbRawResults->SetText(QStringLiteral(" "));
    dialogs.SetNextText(folder + QStringLiteral("/raw.txt"));
    w.mnuPop_Click(2);
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[1].prompt, QStringLiteral("Save raw results as"));
    EXPECT_EQ(dialogs.shown[1].title, folder + QStringLiteral("/results.txt"));
    EXPECT_EQ(zoltest::readFile(folder + QStringLiteral("/raw.txt")), QByteArray(" "));

    // Saving again replaces the file.
    w.cmdclrresults->click();
    dialogs.SetNextText(folder + QStringLiteral("/results.txt"));
    w.mnuPop_Click(1);
    EXPECT_EQ(zoltest::readFile(folder + QStringLiteral("/results.txt")), QByteArray(" "));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList({"raw.txt", "results.txt"}));  // no temporary left
}

TEST_F(ConsoleTest, CancellingWritesNothingAndSaysNothing)
{
    frmMain& w = start();
    auto& dialogs = zoltest::dialogs();
    const QString folder = zoltest::makeDir(QStringLiteral("saved"));
    w.AddResultMessage(QStringLiteral("line"));
    for (int index : {1, 2}) {
        dialogs.SetNextText(QString());  // cancelled
        w.mnuPop_Click(index);
    }
    EXPECT_EQ(dialogs.shown.size(), 2);
    for (const zol::DialogRecord& d : dialogs.shown)
        EXPECT_EQ(d.kind, QStringLiteral("save"));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(reports->shown.isEmpty());
}

TEST_F(ConsoleTest, AFileThatCannotBeWrittenIsReportedAndTheOldOneStays)
{
    frmMain& w = start();
    DevLib::gDiagLevel = 0;
    auto& dialogs = zoltest::dialogs();
    const QString folder = zoltest::makeDir(QStringLiteral("saved"));
    w.AddResultMessage(QStringLiteral("line"));

    // A folder where the file should go: nothing can replace it.
    const QString taken = zoltest::makeDir(QStringLiteral("saved/taken.txt"));
    zoltest::writeFile(taken + QStringLiteral("/inside"), "old");
    dialogs.SetNextText(taken);
    w.mnuPop_Click(1);
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[1].kind, QStringLiteral("msgbox"));
    EXPECT_TRUE(dialogs.shown[1].prompt.startsWith(QStringLiteral("The results window could not be saved to ") + taken))
        << dialogs.shown[1].prompt.toStdString();
    EXPECT_EQ(zoltest::readFile(taken + QStringLiteral("/inside")), QByteArray("old"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(zol::Forms::Get<frmStatus>().txtStatus->toPlainText().contains(
        QStringLiteral("Save results window to file failed: ") + taken));

    // A folder that does not exist.
    dialogs.SetNextText(folder + QStringLiteral("/missing/raw.txt"));
    w.mnuPop_Click(2);
    ASSERT_EQ(dialogs.shown.size(), 4);
    EXPECT_TRUE(dialogs.shown[3].prompt.startsWith(QStringLiteral("The raw data could not be saved to ")));
    EXPECT_TRUE(reports->shown.isEmpty());  // reported, not trapped
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList());
}

TEST_F(ConsoleTest, AFullDiskIsReportedAndTheSavedFileBeforeStaysWhole)
{
    frmMain& w = start();
    auto& dialogs = zoltest::dialogs();
    const QString folder = zoltest::makeDir(QStringLiteral("saved"));
    const QString saved = zoltest::writeFile(folder + QStringLiteral("/results.txt"), "saved before\r\n");
    w.zcbMessageBottom->SetValue(1);
    addLines(w, {QString(200, QLatin1Char('r'))});
    w.rtbRawResults->SetText(QStringLiteral(" ") + QString(200, QLatin1Char('d')));

    for (int index : {1, 2}) {
        SCOPED_TRACE(index);
        dialogs.shown.clear();
        dialogs.SetNextText(saved);
        {
            zoltest::FileSizeLimit limit(64);  // the text is longer: the disk fills up while it is written
            ASSERT_TRUE(limit.ok());
            w.mnuPop_Click(index);
        }
        ASSERT_EQ(dialogs.shown.size(), 2);
        EXPECT_EQ(dialogs.shown[1].kind, QStringLiteral("msgbox"));
        const QString what = index == 1 ? QStringLiteral("results window") : QStringLiteral("raw data");
        EXPECT_EQ(dialogs.shown[1].prompt,
                  QStringLiteral("The %1 could not be saved to %2: %3").arg(what, saved, qt_error_string(EFBIG)));
        EXPECT_EQ(zoltest::readFile(saved), QByteArray("saved before\r\n"));
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList({"results.txt"}));
    }
    EXPECT_TRUE(reports->shown.isEmpty());  // reported, not trapped
}
