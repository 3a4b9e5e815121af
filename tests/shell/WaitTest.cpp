/*
 * Tests ServerResponse, the console's wait for a server reply. The wait runs the event loop until
 * the flag is set, the limit passes, close-down starts, or an optional callback reports that the
 * reply cannot come. During the wait it blinks a waiting text on a status bar, and it can disable
 * every window not named and show a wait cursor. Time comes from the fake clock, so limits of
 * minutes pass at once, and a zero-interval QTimer runs on each pass of the loop. Further tests
 * cover the limit written back, EnableForms, WaitSeconds, IsFormLoaded and the status-bar message
 * helpers.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QTimer>

#include "support/SeamFakes.h"
#include "runtime/AppInfo.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StatusBar.h"
#include "shell/DevLib.h"
#include "shell/ShellLinks.h"
#include "shell/StatusBarMessage.h"
#include "shell/Wait.h"
#include "shell/frmSplash.h"
#include "shell/frmStatus.h"
#include "shell/modZOLEXERequired.h"
#include "support/TestEnv.h"
#include "zivevizu/modZiveVizu.h"

using namespace modZOLEXERequired;
using zol::Forms;

namespace {

// A bare form registered as "frmMain" stands in for the console's main window, giving EnableForms
// and IsFormLoaded a window to find.
class TestMain : public zol::FormBase {
public:
    TestMain() : FormBase(QStringLiteral("frmMain")) {}
};

// A session view whose only meaningful answer is a fixed connection wait time.
class FakeSession : public SessionView {
public:
    explicit FakeSession(long w) : wait(w) {}
    long lngConnectionWaitTime() const override
    {
        // A negative wait makes the session raise error 462, so a test can check a session that
        // cannot answer.
        if (wait < 0)
            vb::Raise(462);
        return wait;
    }
    QString strUserName() const override { return {}; }
    QString strUserDiNo() const override { return {}; }
    QString strUserDiName() const override { return {}; }
    QString strUserSite() const override { return {}; }
    QString strUserYear() const override { return {}; }
    QString strServerUserName() const override { return {}; }
    long wait;
};

// Watches the message panel of a real bar on every pass of the wait loop
// and records each new text; `stopAfter` texts end the wait.
class BarWatch {
public:
    BarWatch(zol::StatusBar& bar, bool& done, int stopAfter)
    {
        m_timer.setInterval(0);
        // The watch captures bar and done by reference, so both must outlive it; the test scopes
        // the first watch inside a block for that reason.
        QObject::connect(&m_timer, &QTimer::timeout, [&bar, &done, stopAfter, this] {
            const QString text = bar.Panels().Item(1).Text();
            // Empty texts and repeats are skipped, so each change to a non-empty text is recorded
            // once.
            if (text != m_last && !text.isEmpty())
                shown << text;
            m_last = text;
            // Setting done once enough texts are seen is what ends the wait under test.
            if (shown.size() >= stopAfter)
                done = true;
        });
        m_timer.start();
    }
    QStringList shown;

private:
    QTimer m_timer;
    QString m_last;
};

// The names of windows the wait leaves enabled; only upper-case names protect (see the EnableForms
// test).
const QString kSplash = QStringLiteral("FRMSPLASH");
const QString kNo2 = QStringLiteral("NOFORM2");
const QString kNo3 = QStringLiteral("NOFORM3");
const QString kNo4 = QStringLiteral("NOFORM4");

class Wait : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock = &zoltest::fakeClock();
        // Emptying the list of windows the wait disabled lets each test check that UBound returns
        // to 0.
        DisabledForms().ReDim(0, 0);
    }

    // The console's call, with the given pieces.
    bool wait(bool& flag, long& limit, zol::StatusBar* bar = nullptr, bool disable = false, bool reset = false)
    {
        // flag and limit are passed by reference; limit receives the limit actually used.
        return ServerResponse(flag, true, limit, bar, disable, kSplash, kNo2, kNo3, kNo4,
                              QStringLiteral("Execute command"), reset, false);
    }
    qint64 elapsedMs(const std::function<void()>& f)
    {
        const qint64 start = clock->MonotonicMs();
        f();
        return clock->MonotonicMs() - start;
    }

    zol::FakeClock* clock = nullptr;
};

}  // namespace

TEST_F(Wait, TheLimitUsedIsWrittenBack)
{
    struct Case { long given; std::optional<long> session; long used; };
    // Each case gives the limit passed in, the session's wait time (none means no session
    // installed) and the limit written back.
    const Case cases[] = {
        {180, 90, 180}, {180, 300, 300}, {180, 900, 186}, {180, 0, 180},
        {0, 0, 186},    {0, {}, 185},    {60, {}, 186},   {100, 110, 186},
        {0, -1, 186},  // the session cannot say: the given limit stays
    };
    for (const Case& c : cases) {
        std::optional<FakeSession> session;
        if (c.session)
            session.emplace(*c.session);
        // Installs the session view, or none, for this pass of the loop.
        zol::ReplacedSeam installed(sessionViewSeam, session ? &*session : nullptr);
        // The flag is already set, so the wait ends at once and only the limit matters.
        bool done = true;
        long limit = c.given;
        EXPECT_TRUE(wait(done, limit)) << c.given;
        EXPECT_EQ(limit, c.used) << c.given << " with " << c.session.value_or(-99);
        EXPECT_EQ(modZiveVizu::FSTstrConnectionWaitTime, QString::number(c.used));
    }
}

TEST_F(Wait, EndsWhenAnEventSetsTheFlagOrWhenTheLimitPasses)
{
    bool done = true;
    long limit = 180;
    QTimer::singleShot(0, [&] { done = true; });
    // Reset first: the flag is cleared and the event sets it again.
    EXPECT_TRUE(wait(done, limit, nullptr, false, true));

    // The reset clears the flag and nothing sets it again. Per the table above, limit 0 with no
    // session becomes 185, so the wait runs about 185 s of fake time.
    const qint64 ms = elapsedMs([&] {
        long l = 0;
        EXPECT_FALSE(wait(done, l, nullptr, false, true));
    });
    EXPECT_GE(ms, 184500);
    EXPECT_LE(ms, 185600);
}

TEST_F(Wait, ANestedWaitReturnsFalseAtOnceAndCloseDownEndsTheLoop)
{
    bool done = false;
    long limit = 180;
    bool nestedResult = true;
    long nestedLimit = 5;
    QTimer::singleShot(0, [&] {
        bool other = true;
        // A wait started while another runs returns false at once and leaves its limit at 5.
        nestedResult = wait(other, nestedLimit);
        // Close-down then ends the outer wait with false, long before its 180 s.
        gClosingDown = true;
    });
    const qint64 ms = elapsedMs([&] { EXPECT_FALSE(wait(done, limit)); });
    EXPECT_FALSE(nestedResult);
    EXPECT_EQ(nestedLimit, 5);
    EXPECT_LT(ms, 1000);
}

TEST_F(Wait, TheStatusBarBlinksEveryTwoSecondsAndIsClearedAtTheEnd)
{
    struct Case { QString command; QStringList texts; };
    const Case cases[] = {
        {QStringLiteral("SID=1"),
         {"Waiting for server ...", "Waiting for server", "Waiting for server ..."}},
        {QStringLiteral("SID=DEBUG"),
         {"Waiting for server..........2", "Waiting for server4", "Waiting for server..........6"}},
        {QStringLiteral("sid=debug"),
         {"Waiting for server ...", "Waiting for server", "Waiting for server ..."}},
    };
    for (const Case& c : cases) {
        zol::App::SetCommand(c.command);
        zol::StatusBar bar;
        bool done = false;
        long limit = 180;
        {
            BarWatch watch(bar, done, 3);
            EXPECT_TRUE(wait(done, limit, &bar));
            EXPECT_EQ(watch.shown, c.texts) << c.command.toStdString();
        }
        // The watch is gone by now, and the wait's own waiting text was cleared at the end.
        EXPECT_EQ(GetStatusBarMessage(bar), QString());
        // The blink state carries over: the next wait starts with the other text.
        done = false;
        BarWatch watch(bar, done, 1);
        wait(done, limit, &bar);
        // The first wait ended on the dotted text, so this one starts plain; in debug form the
        // count starts again at 2.
        EXPECT_EQ(watch.shown, QStringList{c.command == "SID=DEBUG" ? "Waiting for server2" : "Waiting for server"});
    }
}

TEST_F(Wait, AnotherMessageOnTheBarStaysAndABarWithoutPanelsIsPassedOver)
{
    zol::StatusBar bar;
    bool done = false;
    long limit = 180;
    // A message arrives during the wait: it is not cleared at the end.
    QTimer t;
    t.setInterval(0);
    QObject::connect(&t, &QTimer::timeout, [&] {
        // The message replaces a waiting text only once one is showing, so the wait's end must
        // leave it in place.
        if (bar.Panels().Item(1).Text().startsWith(QStringLiteral("Waiting"))) {
            SetStatusBarMessage(bar, QStringLiteral("SY01 connected"));
            done = true;
        }
    });
    t.start();
    EXPECT_TRUE(wait(done, limit, &bar));
    t.stop();
    EXPECT_EQ(GetStatusBarMessage(bar), QStringLiteral("SY01 connected"));

    bar.Panels().Clear();
    done = false;
    QTimer::singleShot(2500, &bar, [&] { done = true; });
    zoltest::fakeClock();
    long l = 120;
    // Without panels the blink is skipped without error, and the wait runs to its limit.
    EXPECT_FALSE(wait(done, l, &bar));  // the real timer never fires within the fake limit
}

TEST(StatusBarMessage, TheTagKeepsTheMessageAndAFailureIsReportedAndRaisedAgain)
{
    zol::StatusBar bar;
    SetStatusBarMessage(bar, QStringLiteral("X"));
    // Blanking the panel does not lose the message; Get still returns it.
    bar.Panels().Item(1).SetText(QString());
    EXPECT_EQ(GetStatusBarMessage(bar), QStringLiteral("X"));
    ClearStatusBarMessage(bar);
    EXPECT_EQ(GetStatusBarMessage(bar), QString());

    // Level 6 lets the error report reach the status window.
    DevLib::gDiagLevel = 6;
    bar.Panels().Clear();
    try {
        SetStatusBarMessage(bar, QStringLiteral("X"));
        ADD_FAILURE() << "no error";
    } catch (const vb::AppError& e) {
        EXPECT_EQ(e.Number, 35600);
        EXPECT_EQ(e.Source, QStringLiteral("frmMain:DayOfWeek"));
    }
    // Runs the event loop so the window takes in the report line.
    QCoreApplication::processEvents();
    EXPECT_TRUE(Forms::Get<frmStatus>().txtStatus->toPlainText().contains(QStringLiteral("ERROR in frmMain DayOfWeek: ")));
}

TEST_F(Wait, DuringAWaitEveryWindowButTheSplashIsDisabled)
{
    Forms::Get<frmStatus>();
    Forms::Get<TestMain>();
    Forms::Get<frmSplash>();
    bool done = false;
    QTimer::singleShot(0, [&] {
        EXPECT_FALSE(Forms::Get<frmStatus>().Enabled());
        EXPECT_FALSE(Forms::Get<TestMain>().Enabled());
        EXPECT_TRUE(Forms::Get<frmSplash>().Enabled());
        ASSERT_TRUE(QGuiApplication::overrideCursor());
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        done = true;
    });
    long limit = 180;
    // With disable set, every window but the one named in kSplash is disabled for the wait and a
    // wait cursor is shown; afterwards both are undone and the list is emptied.
    EXPECT_TRUE(wait(done, limit, nullptr, true));
    EXPECT_TRUE(Forms::Get<frmStatus>().Enabled());
    EXPECT_TRUE(Forms::Get<TestMain>().Enabled());
    EXPECT_FALSE(QGuiApplication::overrideCursor());
    EXPECT_EQ(DisabledForms().UBound(), 0);
}

// A reply that can no longer come (its connection ended) ends the wait as
// its limit would, at once; a reply that came first still counts.
TEST_F(Wait, EndsAtOnceWhenTheReplyCannotComeUnlessItCameFirst)
{
    Forms::Get<TestMain>();
    for (const bool replyFirst : {false, true}) {
        SCOPED_TRACE(replyFirst);
        bool done = false;
        bool gone = false;
        int asked = 0;
        QTimer::singleShot(0, [&] {
            done = replyFirst;
            gone = true;
        });
        long limit = 180;
        // Starting from the opposite value fails the test if the result is never assigned.
        bool result = !replyFirst;
        const qint64 ms = elapsedMs([&] {
            result = ServerResponse(done, true, limit, nullptr, true, kSplash, kNo2, kNo3, kNo4, {}, false, false,
                                    [&] {
                                        // The callback is asked on passes of the loop; once it
                                        // answers true, the wait ends with the flag's value at
                                        // that point.
                                        ++asked;
                                        return gone;
                                    });
        });
        EXPECT_EQ(result, replyFirst);
        EXPECT_GT(asked, 0);
        EXPECT_LT(ms, 180000);  // well before the limit
        EXPECT_TRUE(Forms::Get<TestMain>().Enabled());
        EXPECT_FALSE(QGuiApplication::overrideCursor());
    }
}

TEST_F(Wait, EnableFormsProtectsOnlyUpperCaseNamesAndForgetsAfterAReEnable)
{
    frmStatus& status = Forms::Get<frmStatus>();
    frmSplash& splash = Forms::Get<frmSplash>();
    TestMain& main = Forms::Get<TestMain>();
    // A window already disabled is neither recorded nor re-enabled.
    main.SetEnabled(false);  // already disabled: not remembered, not re-enabled

    EnableForms(false, kSplash, kNo2, kNo3, kNo4, true);
    EXPECT_TRUE(splash.Enabled());
    EXPECT_FALSE(status.Enabled());
    // Two windows were enabled, status and splash; the spared splash leaves slot 2 empty.
    ASSERT_EQ(DisabledForms().UBound(), 2);  // one entry per enabled window
    EXPECT_EQ(DisabledForms()[1], QStringLiteral("frmStatus"));
    EXPECT_EQ(DisabledForms()[2], QString());
    EnableForms(true, kSplash, kNo2, kNo3, kNo4, true);
    EXPECT_TRUE(status.Enabled());
    EXPECT_FALSE(main.Enabled());

    // Lower-case "frmsplash" does not protect the splash.
    EnableForms(false, QStringLiteral("frmsplash"), kNo2, kNo3, kNo4, true);
    EXPECT_FALSE(splash.Enabled());
    EnableForms(true, kSplash, kNo2, kNo3, kNo4, true);
    EXPECT_TRUE(splash.Enabled());
    status.SetEnabled(false);
    // The last re-enable emptied the list, so a window disabled by hand afterwards stays disabled.
    EnableForms(true, kSplash, kNo2, kNo3, kNo4, true);
    EXPECT_FALSE(status.Enabled());
    EXPECT_FALSE(QGuiApplication::overrideCursor());
}

TEST_F(Wait, WaitSecondsEndsOnAWholeSecond)
{
    struct Case { qint64 offsetMs; long seconds; qint64 minMs; qint64 maxMs; };
    const Case cases[] = {
        {0, 0, 0, 20},       {400, 0, 0, 620},      {0, 1, 1000, 1020},
        {400, 1, 600, 620},  {600, 1, 1400, 1420},  {0, -3, 0, 20},
    };
    for (const Case& c : cases) {
        // Moves to the next whole second and then on by the offset; the outer % 1000 adds nothing
        // when the clock already sits on a whole second.
        clock->advanceMs((1000 - clock->MonotonicMs() % 1000) % 1000 + c.offsetMs);
        const qint64 ms = elapsedMs([&] { WaitSeconds(c.seconds); });
        EXPECT_GE(ms, c.minMs) << c.offsetMs << "+" << c.seconds;
        EXPECT_LE(ms, c.maxMs) << c.offsetMs << "+" << c.seconds;
    }
}

TEST_F(Wait, IsFormLoadedIgnoresCase)
{
    EXPECT_FALSE(IsFormLoaded(QStringLiteral("FRMMAIN")));
    Forms::Get<TestMain>();
    EXPECT_TRUE(IsFormLoaded(QStringLiteral("FRMMAIN")));
    EXPECT_TRUE(IsFormLoaded(QStringLiteral("frmmain")));
    // The status window is not loaded in this test.
    EXPECT_FALSE(IsFormLoaded(QStringLiteral("frmStatus")));
}
