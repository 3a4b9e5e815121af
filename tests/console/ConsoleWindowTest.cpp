// The console window: its finishing step, load, resize, close, keys and the
// message box's two information fields.

#include <QCheckBox>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QWindow>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "console/ConsoleTestSupport.h"
#include "connection/ConsoleLink.h"
#include "shell/DevLib.h"
#include "shell/frmStatus.h"
#include "support/CaptionsFit.h"
#include "support/OutputLines.h"
#include "support/X11Display.h"

using namespace consoletest;
using zol::Forms;

namespace {

// Records what the splash and the console window show each time events
// run, until stopped; consecutive repeats are dropped.
class SplashWatch {
public:
    // One sample of what was on screen: the splash's state plus the console window's visibility
    // and caption. Equality lets the watch compare a new sample with the last one it kept.
    struct Seen {
        SplashState splash;
        bool windowVisible;
        QString windowCaption;
        bool operator==(const Seen&) const = default;
    };

    // Looks are taken only when events run, so a synchronous FinishSetup is sampled just at the
    // moments it lets the event loop turn.
    void start()
    {
        m_on = true;
        post();
    }
    // A look still queued after this returns without recording or queueing another, so the list
    // ends with the last state seen before stop.
    void stop() { m_on = false; }
    QList<Seen> seen;

private:
    // Each zero-delay shot records one sample and then queues the next. That keeps exactly one
    // look pending at a time, and it fires on every pass of the event loop until the watch is
    // stopped.
    void post()
    {
        QTimer::singleShot(0, &m_context, [this] {
            if (!m_on)
                return;
            frmMain& w = zol::Forms::Instance<frmMain>();
            const Seen now{splashNow(), w.isVisible(), w.Caption()};
            // Only changes are kept: three passes that all show the window hidden at 85 percent
            // add a single entry.
            if (seen.isEmpty() || !(seen.last() == now))
                seen << now;
            post();
        });
    }
    bool m_on = false;
    // The pending look goes with the watch, so it never runs after the test.
    QObject m_context;
};

// The splash while the windows are set up, at 85 percent. kReady is the last state before the
// splash closes, at 100 percent.
const SplashState kSetup{QStringLiteral("ZOLServerTest Initializing..."), QStringLiteral("ZOLServerTest - Setup windows..."),
                         85, true};
const SplashState kReady{QStringLiteral("ZOLServerTest  Initializing..."), QStringLiteral("ZOLServerTest - Ready..."), 100,
                         true};

}  // namespace

// Drives the very first finishing step through the real settings answer, with the watch wrapped
// tightly around FinishSetup.
TEST_F(ConsoleTest, FirstFinishSetupLoadsTheWindowWhileTheSplashStandsAt85)
{
    frmMain& w = window();
    ASSERT_FALSE(w.IsLoaded());  // the object exists; nothing is loaded until it is shown
    // Set beforehand so the test can prove that the load clears the connected flag, and clears it
    // only after the saved server has been selected.
    libMain::booGL01Connected = true;

    // The saved server is chosen during the load: the moment shows the
    // splash, and the connected flags are cleared only after it.
    SplashState duringLoad;
    QString statusDuringLoad;
    // Takes a snapshot at the moment the server list reports its selection during the load,
    // capturing the splash and the second status panel.
    QObject::connect(w.zdlServer, &zol::ZOLDropList::ItemSelected, [&](int, bool) {
        duringLoad = splashNow();
        statusDuringLoad = w.sbrMain->Panels().Item(1).Text();
    });
    SplashWatch watch;
    // This replaces the seam set in SetUp. The watch samples only inside FinishSetup, and finishes
    // is raised afterwards so the wait below ends only once the step is complete.
    MFProxyLinks::doneGettingSettingsSeam.set([&] {
        watch.start();
        w.FinishSetup();
        watch.stop();
        ++finishes;
    });
    libMain::GetSettings();
    ASSERT_TRUE(zoltest::waitUntil([&] { return finishes == 1; }));

    EXPECT_EQ(libMain::gProgramName, QStringLiteral("ZOLServerTest"));
    EXPECT_EQ(duringLoad, kSetup);
    EXPECT_EQ(statusDuringLoad, QStringLiteral("GL01 Connected"));
    EXPECT_FALSE(libMain::booGL01Connected);
    const QString shown = QStringLiteral("ZOL Server Test");
    // The expected order of what showed: first the hidden window still titled with the program
    // name, then the window shown under its display caption, and finally the splash moving to
    // Ready before it closes.
    EXPECT_EQ(watch.seen, (QList<SplashWatch::Seen>{{kSetup, false, QStringLiteral("ZOLServerTest")},
                                                    {kSetup, true, shown},
                                                    {kReady, true, shown}}));
    EXPECT_EQ(Forms::IfLoaded<frmSplash>(), nullptr);  // closed at the end
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.Caption(), shown);
}

// SetUp stores nothing, so start() finishes against an empty settings store.
TEST_F(ConsoleTest, FormLoadFillsTheListsAndRestoresGL01FromAnEmptyStore)
{
    frmMain& w = start();

    EXPECT_EQ(w.Width(), 12000);
    EXPECT_EQ(results(), QString());
    QStringList servers, codes;
    // The server list is 1-based, so the loop runs from 1 through ListCount inclusive. The combo
    // box below is 0-based.
    for (int i = 1; i <= w.zdlServer->ListCount(); ++i) {
        servers << w.zdlServer->List(i);
        codes << w.zdlServer->ItemCode(i);
    }
    EXPECT_EQ(servers, QStringList({"GL01", "SY01", "HR01", "FA01", "MM01", "JS01", "AR01", "CMDC", "MF01"}));
    EXPECT_EQ(codes, QStringList({"G", "Y", "H", "F", "M", "J", "A", "C", "1"}));
    QStringList counts;
    for (int i = 0; i < w.cmdGLConnects->count(); ++i)
        counts << w.cmdGLConnects->itemText(i);
    EXPECT_EQ(counts, QStringList({"0", "1", "5", "10", "20", "30", "40", "50", "100", "200", "300", "400", "800", "990"}));
    // With an empty store the first item, "0", is the one chosen.
    EXPECT_EQ(w.GLConnectsCount(), 0);

    // The defaults of an empty store: ticked, at the bottom, GL01 with its fields.
    EXPECT_EQ(frmMain::CheckValue(w.cbConnectTwice), 1);
    EXPECT_EQ(w.zcbMessageBottom->Value(), 1);
    // Index 1 in the 1-based list is GL01, whose defaults fill command fields 0 to 4.
    EXPECT_EQ(w.zdlServer->SelectedIndex(), 1);
    EXPECT_EQ(QStringList({field(0), field(1), field(2), field(3), field(4)}),
              QStringList({"GLD", "GLD", "GENERAL", "GLDSYS", "RECNAME"}));
    EXPECT_EQ(w.sbrMain->Panels().Item(1).Text(), QStringLiteral("GL01 Not Connected"));
    EXPECT_EQ(w.zcMessage->ListCount(), 0);
    EXPECT_FALSE(w.btnExecute->isEnabled());
    EXPECT_FALSE(w.mnuPop[2]->isEnabled());
    EXPECT_FALSE(w.Command5->isEnabled());
    EXPECT_FALSE(w.zcMessage->Enabled());
    EXPECT_TRUE(w.optWait->isChecked());
    EXPECT_TRUE(w.rtbRawResults->isHidden());
    EXPECT_TRUE(w.lblCon->isHidden());
}

// A second settings answer reaches a window that is already loaded. Its contents must survive
// while the splash sequence repeats.
TEST_F(ConsoleTest, LaterSettingsAnswerShowsTheWindowAgainAndKeepsItsContents)
{
    frmMain& w = start();
    // Leaves a mark in three places: field 5, the results text, and the count list at index 3,
    // which is "10".
    w.ztbServerCommands[5]->SetText(QStringLiteral("07"));
    w.AddResultMessage(QStringLiteral("line"));
    w.cmdGLConnects->setCurrentIndex(3);
    w.hide();

    SplashWatch watch;
    MFProxyLinks::doneGettingSettingsSeam.set([&] {
        watch.start();
        w.FinishSetup();
        watch.stop();
        ++finishes;
    });
    const int before = finishes;
    libMain::GetSettings();
    ASSERT_TRUE(zoltest::waitUntil([&] { return finishes > before; }));

    const QString shown = QStringLiteral("ZOL Server Test");
    // This differs from the first run in one way: the window already carries its display caption
    // while it is still hidden.
    EXPECT_EQ(watch.seen, (QList<SplashWatch::Seen>{{kSetup, false, shown}, {kSetup, true, shown}, {kReady, true, shown}}));
    EXPECT_EQ(Forms::IfLoaded<frmSplash>(), nullptr);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(field(5), QStringLiteral("07"));
    EXPECT_EQ(results(), QStringLiteral("line\r\n"));
    EXPECT_EQ(w.GLConnectsCount(), 10);
}

// ---- Keys ------------------------------------------------------------------------------

namespace {

// One key press: a name for the trace, the key and its modifiers, and the actions expected in
// order.
struct KeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    QStringList actions;
};

}  // namespace

TEST_F(ConsoleTest, WindowKeysActOncePerPressWhateverHasTheFocus)
{
    frmMain& w = start();
    DevLib::gDiagLevel = 9;
    QStringList actions;
    // Reads the option buttons at the moment execute runs. "execute ignore" therefore shows the
    // window checked optIgnore before it called the work.
    const auto mode = [&w] {
        return w.optWait->isChecked()       ? QStringLiteral("wait")
               : w.optDontWait->isChecked() ? QStringLiteral("dontwait")
               : w.optIgnore->isChecked()   ? QStringLiteral("ignore")
                                            : QStringLiteral("other");
    };
    // Only these four members are replaced. Every other member keeps its real behaviour, so the
    // effects of F9 and F1 still show up as dialogs and as changed results.
    struct KeyWork : console::RealConsoleWork {
        std::function<void(const QString&)> act;
        void btnExecute_Click(frmMain&) override { act(QStringLiteral("execute")); }
        void Command1_Click(frmMain&) override { act(QStringLiteral("connect")); }
        void optIgnore_Click() override { act(QStringLiteral("optIgnore")); }
        void optDontWait_Click() override { act(QStringLiteral("optDontWait")); }
    };
    auto work = std::make_unique<KeyWork>();
    work->act = [&](const QString& action) {
        actions << (action == QLatin1String("execute") ? action + QLatin1Char(' ') + mode() : action);
    };
    zol::ReplacedSeam installed(console::workSeam, std::move(work));
    auto& dialogs = zoltest::dialogs();

    const Qt::KeyboardModifiers none = Qt::NoModifier;
    // For Ctrl+F6 and Shift+F6, the option's click is recorded before execute, and execute then
    // sees that mode. An empty list means the key must leave no trace at all.
    const QList<KeyCase> cases{
        {"F6 executes, though Execute is disabled", Qt::Key_F6, none, {"execute wait"}},
        {"Alt+F6 acts as F6", Qt::Key_F6, Qt::AltModifier, {"execute wait"}},
        {"Ctrl+F6", Qt::Key_F6, Qt::ControlModifier, {"optIgnore", "execute ignore"}},
        {"Ctrl+Shift+F6 acts as Ctrl+F6", Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier, {"optIgnore", "execute ignore"}},
        {"Shift+F6", Qt::Key_F6, Qt::ShiftModifier, {"optDontWait", "execute dontwait"}},
        {"F12", Qt::Key_F12, none, {"connect"}},
        {"Alt+F12 acts as F12", Qt::Key_F12, Qt::AltModifier, {"connect"}},
        {"Shift+F1 does nothing", Qt::Key_F1, Qt::ShiftModifier, {}},
        {"Ctrl+F9 does nothing", Qt::Key_F9, Qt::ControlModifier, {}},
        {"Ctrl+F12 does nothing", Qt::Key_F12, Qt::ControlModifier, {}},
        {"F9 saves raw data with its item disabled", Qt::Key_F9, none, {"save Save raw results as"}},
        {"Shift+F9 saves the results window", Qt::Key_F9, Qt::ShiftModifier, {"save Save results window as"}},
        {"F1 clears the results", Qt::Key_F1, none, {"results ' '"}},
        {"a letter does nothing", Qt::Key_A, none, {}},
    };
    // Both stay disabled, so the F6 and F9 cases prove that the keys act without regard to the
    // controls' enabled state.
    ASSERT_FALSE(w.btnExecute->isEnabled());
    ASSERT_FALSE(w.mnuPop[2]->isEnabled());
    // Each case is run once for each of three focus holders: a command field's edit, the message
    // box and the results window.
    for (QWidget* focus : {static_cast<QWidget*>(w.ztbServerCommands[0]->edit()), static_cast<QWidget*>(w.rtbMessage),
                           static_cast<QWidget*>(w.rtbServerResponse)}) {
        focus->setFocus();
        ASSERT_EQ(w.focusWidget(), focus);
        for (const KeyCase& c : cases) {
            SCOPED_TRACE(c.name);
            actions.clear();
            // Resets before every press: wait mode, the "x" marker in the results, and an empty
            // dialog record.
            w.optWait->setChecked(true);
            w.rtbServerResponse->SetText(QStringLiteral("x"));
            dialogs.shown.clear();
            pressKey(focus, c.key, c.mods);
            // Each dialog becomes "kind prompt", and any change to the results is listed after it.
            // F1, for example, leaves a single space, giving "results ' '".
            for (const zol::DialogRecord& d : dialogs.shown)
                actions << d.kind + QLatin1Char(' ') + d.prompt;
            if (results() != QStringLiteral("x"))
                actions << QStringLiteral("results '%1'").arg(results());
            EXPECT_EQ(actions, c.actions);
        }
    }

    // F7 moves the focus to the results window.
    w.ztbServerCommands[0]->SetFocus();
    pressKey(w.focusWidget(), Qt::Key_F7);
    EXPECT_EQ(w.focusWidget(), w.rtbServerResponse);
}

// Field 7 is the status field. It fills in a two-digit code for F1 to F5 after the window's own
// keys have had their turn.
TEST_F(ConsoleTest, StatusFieldTakesF1ToF5AfterTheWindowKeys)
{
    frmMain& w = start();
    zol::ZOLTextBox& status = *w.ztbServerCommands[7];
    status.SetFocus();
    w.rtbServerResponse->SetText(QStringLiteral("old"));

    // A single F1 does two things: it clears the results to a space and fills "01" into the field.
    pressKey(status.edit(), Qt::Key_F1);
    EXPECT_EQ(status.Text(), QStringLiteral("01"));
    EXPECT_EQ(results(), QStringLiteral(" "));  // the window's F1 ran first

    const std::pair<Qt::Key, const char*> fills[] = {
        {Qt::Key_F2, "02"}, {Qt::Key_F3, "03"}, {Qt::Key_F4, "04"}, {Qt::Key_F5, "05"}};
    // For F2 to F5 the results keep "kept", which shows the window's own keys do nothing with
    // these.
    for (const auto& [key, text] : fills) {
        w.rtbServerResponse->SetText(QStringLiteral("kept"));
        pressKey(status.edit(), key, Qt::ShiftModifier);  // Shift is not looked at
        EXPECT_EQ(status.Text(), QString::fromLatin1(text));
        EXPECT_EQ(results(), QStringLiteral("kept"));
    }

    // Other fields take no status code.
    zol::ZOLTextBox& option = *w.ztbServerCommands[6];
    // Field 6 keeps its text under F2; only the status field takes the codes.
    option.SetText(QStringLiteral("AB"));
    option.SetFocus();
    pressKey(option.edit(), Qt::Key_F2);
    EXPECT_EQ(option.Text(), QStringLiteral("AB"));
}

// Field 8 shows the message's byte count and field 12 the 1-based caret position. An empty message
// gives 0 and 1.
TEST_F(ConsoleTest, MessageByteCountAndCursorPosition)
{
    frmMain& w = start();
    EXPECT_EQ(field(8), QStringLiteral("0"));  // the selection set the empty message
    EXPECT_EQ(field(12), QStringLiteral("1"));

    w.rtbMessage->setFocus();
    for (int i = 0; i < 80; ++i)
        pressKey(w.rtbMessage, Qt::Key_X);
    // After 80 typed characters the count is 80 and the caret sits at position 81.
    EXPECT_EQ(field(8), QStringLiteral("80"));
    EXPECT_EQ(field(12), QStringLiteral("81"));

    // A key that only moves the caret updates the position when released.
    pressKey(w.rtbMessage, Qt::Key_Home);
    EXPECT_EQ(field(8), QStringLiteral("80"));
    // Home changes only the position, back to 1; the count stays at 80.
    EXPECT_EQ(field(12), QStringLiteral("1"));

    // The box has no length limit of its own.
    w.SetMessageText(QString(40000, QLatin1Char('m')));
    // The count follows the text past 40000 characters.
    EXPECT_EQ(field(8), QStringLiteral("40000"));
}

TEST_F(ConsoleTest, ResizeRuleAppliesOnlyInTheNormalState)
{
    frmMain& w = start();
    // The rule works in twips on the outer frame: width minus 450 and height minus 8050, each
    // clamped at 0 and converted back to pixels. An outer height of 9000 twips, for example,
    // leaves 950.
    const auto expected = [&w] {
        const QRect outer = w.frameGeometry();
        return QSize(zol::TwipsToPixels(std::max(zol::PixelsToTwips(outer.width()) - 450, 0)),
                     zol::TwipsToPixels(std::max(zol::PixelsToTwips(outer.height()) - 8050, 0)));
    };
    w.resize(900, 850);
    EXPECT_EQ(w.rtbServerResponse->size(), expected());
    const QSize normal = w.rtbServerResponse->size();
    const QPoint messagePlace = w.rtbMessage->pos();

    // Maximizing resizes the window but not the results window.
    w.showMaximized();
    // The wait requires both the maximized state and a width that has moved away from 900, so the
    // check below does not run early.
    ASSERT_TRUE(zoltest::waitUntil([&] { return w.isMaximized() && w.width() != 900; }));
    EXPECT_EQ(w.rtbServerResponse->size(), normal);
    w.showNormal();
    w.resize(700, 600);
    EXPECT_EQ(w.rtbServerResponse->size(), expected());
    EXPECT_EQ(w.rtbMessage->pos(), messagePlace);  // nothing else moves
    // The status bar stays pinned to the window's last pixel row.
    EXPECT_EQ(w.sbrMain->geometry().bottom(), w.height() - 1);

    // Too small for the rule: the window keeps its smallest size, at which
    // the results window still shows.
    w.resize(20, 300);
    // A request of 20 by 300 is clamped to the minimum size, and the rule still gives the results
    // window a positive height there.
    EXPECT_EQ(w.size(), w.minimumSize());
    EXPECT_EQ(w.rtbServerResponse->size(), expected());
    EXPECT_GT(w.rtbServerResponse->height(), 0);
}

// The results window's height follows the outer height, frame included; the
// window manager frames the console only after its first resize, and the
// rule holds from the first show on. The console runs in a child process of
// this test on a private X server with openbox; this process looks at the
// frame on the screen.
TEST_F(ConsoleTest, UnderAWindowManagerTheResultsWindowHasTheRulesHeightFromTheFirstShow)
{
    constexpr int kLimitMs = zoltest::kHangLimitMs;
    const QString kTitle = QStringLiteral("ZOL Server Test");
    // When the variable is set, this process is the child running on the private display.
    // Otherwise it is the parent, which launches that child.
    if (const QString folder = qEnvironmentVariable("ZOL_FRAMED_FOLDER"); !folder.isEmpty()) {
        frmMain& w = start();
        const auto rule = [&w] {
            const QMargins m = w.windowHandle() ? w.windowHandle()->frameMargins() : QMargins();
            // The framed outer height is the widget's height plus the top and bottom frame
            // margins.
            return zol::TwipsToPixels(zol::PixelsToTwips(w.height() + m.top() + m.bottom()) - 8050);
        };
        // Framed, and the rule applied to the framed size (or the limit).
        zoltest::waitUntil(
            [&] {
                return w.windowHandle() && !w.windowHandle()->frameMargins().isNull()
                    && w.rtbServerResponse->height() == rule();
            },
            kLimitMs);
        // The parent reads this line from the pipe, so it is flushed at once.
        std::printf("results %d\n", w.rtbServerResponse->height());
        std::fflush(stdout);
        // The child keeps its window on screen until the parent has read the placement and written
        // done.
        EXPECT_TRUE(zoltest::waitUntil([&] { return QFile::exists(folder + QStringLiteral("/done")); }, kLimitMs));
        return;
    }

    zoltest::X11Display x;
    // A non-empty reason means no display with a window manager could be started, and the test is
    // skipped.
    if (const QString why = x.startWithWindowManager(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const QString folder = zoltest::makeDir(QStringLiteral("framed"));
    QProcess child;
    ASSERT_TRUE(x.startThisTestAgain(child, QStringLiteral("ZOL_FRAMED_FOLDER"), folder));

    QByteArray out;
    const QRegularExpressionMatch said =
        zoltest::waitForLine(child, out, QRegularExpression(QStringLiteral("results (\\d+)")), 2 * kLimitMs + 5000);
    ASSERT_TRUE(said.hasMatch()) << out.toStdString();
    const int results = said.captured(1).toInt();
    // The frame's extents reach the program before openbox maps the frame.
    std::optional<zoltest::X11Display::Placement> framed;
    // Polls the frame placement found by the window title until one is found.
    ASSERT_TRUE(zoltest::waitUntil([&] { return (framed = x.placement(kTitle)).has_value(); }, kLimitMs));
    EXPECT_GT(framed->frame.height(), framed->inner.height()) << "the console is framed";
    // The child's printed height must equal the rule applied to the frame height as seen from
    // outside the child.
    EXPECT_EQ(results, zol::TwipsToPixels(zol::PixelsToTwips(framed->frame.height()) - 8050));

    zoltest::writeFile(folder + QStringLiteral("/done"), "go");
    // Skips the wait when the child has already exited. Output read afterwards is folded into the
    // failure messages.
    const bool ended = child.state() == QProcess::NotRunning || child.waitForFinished(kLimitMs);
    out += child.readAllStandardOutput();
    ASSERT_TRUE(ended) << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
}

TEST_F(ConsoleTest, ShowStatusWindowAndTheExtraConnectionCount)
{
    frmMain& w = start();
    // Command6 shows the status window.
    w.Command6->click();
    EXPECT_TRUE(Forms::Get<frmStatus>().isVisible());

    // Typed text does not count: the number is the chosen item's.
    w.cmdGLConnects->setEditText(QStringLiteral("5"));
    EXPECT_EQ(w.GLConnectsCount(), 0);
    EXPECT_EQ(connection::console().GLConnects(), QStringLiteral("0"));
    w.cmdGLConnects->setCurrentIndex(8);
    EXPECT_EQ(w.GLConnectsCount(), 100);
    EXPECT_EQ(connection::console().GLConnects(), QStringLiteral("100"));
}

// The connection link reads and writes the very controls of the window that start() showed.
TEST_F(ConsoleTest, ConnectionClassesWorkOnTheRealControls)
{
    frmMain& w = start();
    connection::ConsoleLink& c = connection::console();
    w.ztbServerCommands[0]->SetText(QStringLiteral("GLD"));
    w.ztbServerCommands[11]->SetText(QStringLiteral("3"));
    EXPECT_EQ(c.ServerCommand(0), QStringLiteral("GLD"));
    EXPECT_EQ(c.ServerCommand(11), QStringLiteral("3"));

    w.zcbShow06->SetValue(1);
    w.opt06UntilDone->setChecked(true);
    EXPECT_EQ(c.zcbShow06(), 1);
    EXPECT_TRUE(c.opt06UntilDone());

    c.AddResultMessage(QStringLiteral("Server Response"));
    EXPECT_EQ(results(), QStringLiteral("Server Response\r\n"));

    w.rtbRawResults->SetText(QStringLiteral(" "));
    c.AppendRawResult(QStringLiteral("rec1"));
    c.AppendRawResult(QStringLiteral("rec2"));
    // Each append adds a CRLF and then the record at the end, after the existing space.
    EXPECT_EQ(w.rtbRawResults->Text(), QStringLiteral(" \r\nrec1\r\nrec2"));
    w.rtbRawResults->SetText(QStringLiteral(" "));
    c.InsertRawResultAtCaret(QStringLiteral("\r\nhr1"));
    c.InsertRawResultAtCaret(QStringLiteral("\r\nhr2"));
    // Inserts go at the caret and move it forward, so the second insert follows the first and the
    // original space stays last.
    EXPECT_EQ(w.rtbRawResults->Text(), QStringLiteral("\r\nhr1\r\nhr2 "));

    c.SetSaveRawDataEnabled(true);
    EXPECT_TRUE(w.mnuPop[2]->isEnabled());
    c.SetSaveRawDataEnabled(false);
    EXPECT_FALSE(w.mnuPop[2]->isEnabled());
}

TEST_F(ConsoleTest, EveryCaptionShowsWholeDownToTheSmallestSize)
{
    frmMain& w = start();
    w.show();
    // An empty join means no caption is clipped.
    EXPECT_EQ(zoltest::clippedCaptions(w).join('\n').toStdString(), "");
    // The connect button's other caption, and the year panel's picture.
    w.Command1->setText(QStringLiteral("Disconnect from Server"));
    EXPECT_EQ(zoltest::clippedCaptions(w).join('\n').toStdString(), "");

    // A request of 10 by 10 is clamped to the minimum size. Every visible direct child must then
    // lie inside the window, and the results window must stay above the status bar with a height
    // greater than 0.
    w.resize(10, 10);
    QCoreApplication::processEvents();
    EXPECT_GE(w.width(), w.minimumWidth());
    EXPECT_GE(w.height(), w.minimumHeight());
    for (QWidget* c : w.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (c->isWindow() || !c->isVisible())
            continue;
        EXPECT_TRUE(w.rect().contains(c->geometry())) << c->objectName().toStdString() << " "
                                                       << c->metaObject()->className();
    }
    EXPECT_GT(w.rtbServerResponse->height(), 0);
    EXPECT_LE(w.rtbServerResponse->geometry().bottom(), w.sbrMain->geometry().top());
}
