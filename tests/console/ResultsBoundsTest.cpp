// What the results window and the raw-data box hold at most, the newest
// line kept in view, and records that go in at the caret.

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QtTest/QTest>

#include "connection/ReplyBounds.h"
#include "console/ConsoleTestSupport.h"

using namespace consoletest;
using console::ResultsBox;
namespace bounds = connection::bounds;

namespace {

QString numbered(int i)
{
    return QStringLiteral("line %1").arg(i, 5, 10, QLatin1Char('0'));
}

// The model and the screen agree: the screen shows each CR LF as one break.
void expectScreenFollowsModel(ResultsBox& box)
{
    const QString text = box.Text();
    EXPECT_EQ(box.toPlainText(), QString(text).replace(kCrLf, QStringLiteral("\n")));
    EXPECT_EQ(box.LineBreaks(), text.count(kCrLf));
    EXPECT_EQ(box.Length(), text.size());
}

// The text of the line at the top of the view.
QString topLineInView(const ResultsBox& box)
{
    return box.cursorForPosition(QPoint(2, 2)).block().text();
}

// The user clicks the scroll bar's groove above its handle: one page up.
void pageUpWithTheScrollBar(QScrollBar& bar)
{
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar.width() / 2, bar.height() / 4));
}

bool lastLineInView(ResultsBox& box)
{
    QTextCursor end(box.document());
    end.movePosition(QTextCursor::End);
    end.movePosition(QTextCursor::PreviousBlock);  // the last line with text
    return box.viewport()->rect().contains(box.cursorRect(end).center());
}

}  // namespace

TEST(ResultsBoxBounds, TheOldestLinesGoAtTheFarEndWithOneLineThatSaysSo)
{
    struct Case {
        const char* name;
        bool bottom;
        qsizetype maxLines, maxChars;
    };
    // A line here is "line 00001" and CR LF: 12 characters.
    const Case cases[] = {
        {"lines, added at the bottom", true, 100, 100000},
        {"lines, added at the top", false, 100, 100000},
        {"characters, added at the bottom", true, 1000, 1200},
        {"characters, added at the top", false, 1000, 1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResultsBox box;
        box.SetScrollback(c.maxLines, c.maxChars);
        box.SetText(QString());
        const auto add = [&](int i) {
            c.bottom ? box.AddAtBottom(numbered(i) + kCrLf) : box.AddAtTop(numbered(i) + kCrLf);
        };
        // Exactly at the bound: every line stays.
        const int atBound = int(std::min(c.maxLines, c.maxChars / 12));
        for (int i = 1; i <= atBound; ++i)
            add(i);
        EXPECT_EQ(box.LineBreaks(), atBound);
        EXPECT_FALSE(box.Text().contains(QLatin1String("removed")));
        expectScreenFollowsModel(box);

        // One more: the oldest go, down to nine tenths with the note.
        add(atBound + 1);
        QStringList lines = box.Text().split(kCrLf, Qt::SkipEmptyParts);
        if (!c.bottom)
            std::reverse(lines.begin(), lines.end());
        const qsizetype dropped = atBound + 1 - (lines.size() - 1);
        EXPECT_EQ(lines.first(), box.DroppedLinesNote(dropped));
        EXPECT_EQ(lines[1], numbered(int(dropped) + 1));
        EXPECT_EQ(lines.last(), numbered(atBound + 1));
        EXPECT_LE(lines.size(), c.maxLines * 9 / 10);
        EXPECT_LE(box.Length(), c.maxChars * 9 / 10);
        expectScreenFollowsModel(box);

        // Many more: still one note, counting every line that went, and
        // the box never above its bounds.
        for (int i = atBound + 2; i <= 5000; ++i) {
            add(i);
            ASSERT_LE(box.LineBreaks(), c.maxLines);
            ASSERT_LE(box.Length(), c.maxChars);
        }
        lines = box.Text().split(kCrLf, Qt::SkipEmptyParts);
        if (!c.bottom)
            std::reverse(lines.begin(), lines.end());
        EXPECT_EQ(box.Text().count(QLatin1String("older lines removed")), 1);
        EXPECT_EQ(lines.first(), box.DroppedLinesNote(5000 - (lines.size() - 1)));
        EXPECT_EQ(lines.last(), numbered(5000));
        expectScreenFollowsModel(box);

        // Clearing starts afresh.
        box.SetText(QStringLiteral(" "));
        add(1);
        EXPECT_FALSE(box.Text().contains(QLatin1String("removed")));
    }
}

TEST(ResultsBoxBounds, RecordsGoInAtTheCaretInOrderAndTheCaretFollowsThem)
{
    ResultsBox box;
    // As before a command: one blank, the caret before it.
    box.SetText(QStringLiteral(" "));
    QString expected;
    for (int i = 1; i <= 3000; ++i) {
        const QString record = kCrLf + numbered(i);
        box.InsertAtCaret(record);
        expected += record;
        ASSERT_EQ(box.CaretOffset(), expected.size());
    }
    EXPECT_EQ(box.Text(), expected + QStringLiteral(" "));
    expectScreenFollowsModel(box);
    // The screen's caret stands behind the last record too.
    EXPECT_EQ(box.textCursor().position(), QString(expected).replace(kCrLf, QStringLiteral("\n")).size());

    // Where the user puts the caret, the records go, in order.
    QTextCursor c = box.textCursor();
    c.setPosition(0);
    box.setTextCursor(c);
    box.InsertAtCaret(QStringLiteral("a"));
    box.InsertAtCaret(QStringLiteral("b"));
    EXPECT_TRUE(box.Text().startsWith(QStringLiteral("ab") + kCrLf + numbered(1)));
    EXPECT_EQ(box.CaretOffset(), 2);
    expectScreenFollowsModel(box);

    // Past the scrollback the first records go, and the newest stay beside
    // the caret.
    box.SetText(QStringLiteral(" "));
    box.SetScrollback(100, 100000);
    for (int i = 1; i <= 250; ++i)
        box.InsertAtCaret(kCrLf + numbered(i));
    const QString text = box.Text();
    EXPECT_LE(box.LineBreaks(), 100);
    EXPECT_TRUE(text.startsWith(box.DroppedLinesNote(250 - (box.LineBreaks() - 1)) + kCrLf))
        << text.left(80).toStdString();
    EXPECT_TRUE(text.endsWith(numbered(250) + QStringLiteral(" ")));
    EXPECT_EQ(box.CaretOffset(), text.size() - 1);
    expectScreenFollowsModel(box);
}

TEST_F(ConsoleTest, AResultLineAboveTheLongestKeepsItsHeadAndSaysHowMuchMoreThereWas)
{
    frmMain& w = start();
    w.zcbMessageBottom->SetValue(1);
    const qsizetype most = bounds::MaxLineChars;
    w.rtbServerResponse->SetText(QString());
    w.AddResultMessage(QString(most, QLatin1Char('a')));
    EXPECT_EQ(results(), QString(most, QLatin1Char('a')) + kCrLf);

    w.rtbServerResponse->SetText(QString());
    w.AddResultMessage(QStringLiteral("Server Response: ") + QString(most + 5000, QLatin1Char('b')));
    EXPECT_EQ(results(), QStringLiteral("Server Response: ") + QString(most - 17, QLatin1Char('b')) +
                             QStringLiteral(" ... (5017 more characters left out)") + kCrLf);
}

TEST_F(ConsoleTest, AtTheBottomTheNewestLineStaysInViewUntilTheUserScrollsUp)
{
    frmMain& w = start();
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ResultsBox& box = *w.rtbServerResponse;
    QScrollBar& bar = *box.verticalScrollBar();
    w.zcbMessageBottom->SetValue(1);
    w.cmdclrresults->click();

    int next = 1;
    const auto addLines = [&](int n) {
        for (int i = 0; i < n; ++i)
            w.AddResultMessage(numbered(next++));
        // Lines are written to the screen a moment later.
        EXPECT_TRUE(zoltest::waitUntil([&] { return !box.HasHeldBack(); }));
        QCoreApplication::processEvents();
    };
    addLines(300);
    ASSERT_GT(bar.maximum(), 0);
    EXPECT_TRUE(lastLineInView(box)) << bar.value() << " of " << bar.maximum();
    addLines(1);
    EXPECT_TRUE(lastLineInView(box));

    // The user scrolls up to read: new lines leave the view where it is.
    pageUpWithTheScrollBar(bar);
    ASSERT_LT(bar.value(), bar.maximum());
    ASSERT_GT(bar.value(), 0);
    const QString reading = topLineInView(box);
    addLines(200);
    EXPECT_EQ(topLineInView(box), reading);
    EXPECT_FALSE(lastLineInView(box));

    // Back at the bottom (the end key), the view follows again.
    box.setFocus();
    QTest::keyClick(&box, Qt::Key_End, Qt::ControlModifier);
    ASSERT_EQ(bar.value(), bar.maximum());
    addLines(50);
    EXPECT_TRUE(lastLineInView(box));
}

TEST_F(ConsoleTest, WhenTheOldestLinesGoTheLineTheUserReadsStaysInView)
{
    frmMain& w = start();
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ResultsBox& box = *w.rtbServerResponse;
    box.SetScrollback(400, 1000000);
    w.zcbMessageBottom->SetValue(1);
    w.cmdclrresults->click();
    for (int i = 1; i <= 350; ++i)
        w.AddResultMessage(numbered(i));
    box.Flush();
    QCoreApplication::processEvents();

    pageUpWithTheScrollBar(*box.verticalScrollBar());
    const QString reading = topLineInView(box);
    ASSERT_TRUE(reading.startsWith(QLatin1String("line 00"))) << reading.toStdString();
    // Enough lines for the oldest to go, the one read among those kept.
    for (int i = 351; i <= 420; ++i)
        w.AddResultMessage(numbered(i));
    box.Flush();
    QCoreApplication::processEvents();
    ASSERT_TRUE(box.Text().contains(QLatin1String("older lines removed")));
    EXPECT_EQ(topLineInView(box), reading);
}
