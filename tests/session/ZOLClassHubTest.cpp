// The session object against the real zolhub process: registration, the
// window handle, the launcher's commands, the lost server and the look-ups.

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <future>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "SessionTestSupport.h"
#include "protocol/HubLink.h"
#include "protocol/HubProtocol.h"
#include "support/HubProcess.h"
#include "support/WaitUntil.h"

using namespace sessiontest;
using zoltest::Hub;
using zoltest::zolhub;

namespace {

// A session server of the test's own that answers the first link with its
// refusal and closes it at once, on a thread of its own, so that the test
// can hold the client back until the link is closed.
class RefusingServer {
public:
    // If the path cannot fit sun_path with room for a terminating zero, construction stops here
    // and listening() stays false.
    RefusingServer(const QString& path, const QByteArray& refusal) : m_path(QFile::encodeName(path))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (size_t(m_path.size()) >= sizeof address.sun_path)
            return;
        std::copy(m_path.begin(), m_path.end(), address.sun_path);
        // SOCK_CLOEXEC keeps the descriptor out of processes the test starts, such as zolhub.
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A backlog of 1 is enough, since only the first link is ever served.
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_fd, 1) != 0)
            return;
        m_listening = true;
        // refusal is copied into the thread. The thread polls in 50 ms steps until told to stop or
        // until kHangLimitMs has passed, so a client that never connects cannot hold the test
        // forever.
        m_thread = std::thread([this, refusal] {
            for (int waited = 0; !m_stop && waited < zoltest::kHangLimitMs; waited += 50) {
                pollfd p{m_fd, POLLIN, 0};
                // A timeout or an interrupted poll just starts the next 50 ms round.
                if (::poll(&p, 1, 50) != 1)
                    continue;
                const int link = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
                // If accept fails, the promise is never set, so waitRefused runs out its time and
                // the test's EXPECT fails.
                if (link < 0)
                    break;
                // Writes until the whole frame is out, since send may take only part of it.
                // MSG_NOSIGNAL turns a peer that has already gone into an error return instead of
                // SIGPIPE.
                for (qsizetype sent = 0; sent < refusal.size();) {
                    const ssize_t n =
                        ::send(link, refusal.constData() + sent, size_t(refusal.size() - sent), MSG_NOSIGNAL);
                    if (n <= 0)
                        break;
                    sent += n;
                }
                ::close(link);
                // Set only after close, so when waitRefused returns, the client's end already
                // holds the refusal and sees the link closed.
                m_refused.set_value();
                return;
            }
        });
    }
    ~RefusingServer()
    {
        // Makes the serving loop end within one 50 ms poll. The join comes before the close, so
        // the thread never polls a closed descriptor.
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
        ::unlink(m_path.constData());
    }
    bool listening() const { return m_listening; }
    // True once the first link has been refused and closed; false if that does not happen within
    // ms milliseconds.
    bool waitRefused(int ms) { return m_done.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready; }

private:
    QByteArray m_path;
    int m_fd = -1;
    bool m_listening = false;
    // Atomic because the destructor writes it on the test's thread while the server thread reads
    // it.
    std::atomic<bool> m_stop{false};
    std::promise<void> m_refused;
    // Initialised from m_refused, which must be declared before it so the promise exists when
    // get_future is called.
    std::future<void> m_done = m_refused.get_future();
    std::thread m_thread;
};

class ZOLClassHubTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // Drops any shared link left by an earlier test, so this test's session connects anew.
        zol::hub::DropSharedLink();
    }

    bool startHub()
    {
        // Kept in the fixture, so the zolhub process lives until the test ends or the hub is
        // replaced.
        hub = std::make_unique<Hub>();
        return hub->start();
    }
    // Raises a launcher command the way the launcher's operator does.
    void send(const QStringList& args) { EXPECT_EQ(zolhub(QStringList{QStringLiteral("send")} + args), 0) << args.join(' ').toStdString(); }
    void set(const QString& name, const QString& value)
    {
        // Changes a session property on the server through the zolhub command, expecting it to
        // exit with 0.
        EXPECT_EQ(zolhub({QStringLiteral("set"), name, value}), 0) << name.toStdString();
    }
    int journalCount(const QByteArray& needle) const
    {
        int n = 0;
        // Counts journal lines containing the needle, for example how often a member was written
        // with "let".
        for (const QByteArray& line : hub->journalLines())
            n += line.contains(needle) ? 1 : 0;
        return n;
    }

    std::unique_ptr<Hub> hub;
};

}  // namespace

// ---- Registration -----------------------------------------------------------------

TEST_F(ZOLClassHubTest, RegistrationIsAdmittedWithItsKeysAndACutIdentifier)
{
    ASSERT_TRUE(startHub());
    // The id is 6 characters longer than kSid (34); only the first 34 are kept, as the check on
    // strSessionID shows.
    useCommandLine(QStringLiteral("SID=") + kSid + QStringLiteral("EXTRA6"));  // 40 characters
    ZOLClass& s = openSession();
    EXPECT_EQ(end.calls, 0);
    EXPECT_TRUE(zoltest::dialogs().shown.isEmpty());
    EXPECT_EQ(s.strSessionID(), kSid);
    EXPECT_EQ(s.strUserDiNo(), QStringLiteral("123"));

    const QByteArray journal = zoltest::readFile(hub->journal);
    EXPECT_TRUE(journal.contains(
        R"(["CMD","ProcessNEBRequest"],["SetupNormalProgram","DEDARU"],["ProgramName","ZOLServerTest"])"));
    EXPECT_EQ(journalCount(R"("member":"lngProcessID")"), 1);
    EXPECT_FALSE(journal.contains(kSid.toUtf8()));
}

TEST_F(ZOLClassHubTest, RegistrationRefusedOrNoZolhubShowsTheBoxAndEnds)
{
    for (const bool running : {true, false}) {
        SCOPED_TRACE(running ? "unknown session" : "no zolhub");
        if (running) {
            ASSERT_TRUE(startHub());
            useCommandLine(QStringLiteral("SID=NOSUCHSESSION"));
        } else {
            // With the hub stopped, ZOLHUB_SOCKET points into an empty folder, so no server
            // answers at that path.
            hub.reset();
            const QString folder = zoltest::makeDir(QStringLiteral("nohub"));
            ::chmod(QFile::encodeName(folder).constData(), 0700);
            qputenv("ZOLHUB_SOCKET", (folder + QStringLiteral("/hub.sock")).toLocal8Bit());
            useCommandLine(QStringLiteral("SID=") + kSid);
        }
        zoltest::dialogs().shown.clear();
        end.calls = 0;
        libMain::gSessionClient = std::make_shared<ZOLClass>();
        // Creating the session object succeeds either way; the failure appears only in ZOLOpenHUB,
        // which shows the box and ends the program with code 1.
        ASSERT_TRUE(session().ZOLHUBSession());
        EXPECT_TRUE(ends([] { session().ZOLOpenHUB(); }));
        EXPECT_EQ(end.calls, 1);
        EXPECT_EQ(end.lastCode, 1);
        ASSERT_EQ(zoltest::dialogs().shown.size(), 1);
        EXPECT_EQ(zoltest::dialogs().shown[0].prompt,
                  QStringLiteral("This program requires ZOL Hub to be running first.  Please start a ZOL Hub Session"));
        EXPECT_EQ(zoltest::dialogs().shown[0].title, QStringLiteral("Error - No ZOL Hub session"));
        // The failure is shown as its own box, never as a script error report.
        EXPECT_TRUE(reports->shown.isEmpty());
    }
}

// A session server that takes the link but ends it before it answers the
// admission is neither a missing one nor one that knows no such session:
// the box says so, with the server's reason when it gave one.
TEST_F(ZOLClassHubTest, AServerThatEndsTheLinkBeforeTheAdmissionIsSaidToHaveRefusedIt)
{
    const QString title = QStringLiteral("Error - ZOL Hub refused the link");
    // Each case starts a fresh session object on a fresh link and expects exactly one critical box
    // with the given prompt and an end with code 1.
    const auto refusedWith = [&](const QString& prompt) {
        zoltest::dialogs().shown.clear();
        end.calls = 0;
        zol::hub::DropSharedLink();
        libMain::gSessionClient = std::make_shared<ZOLClass>();
        EXPECT_TRUE(session().ZOLHUBSession());
        EXPECT_TRUE(ends([] { session().ZOLOpenHUB(); }));
        EXPECT_EQ(end.lastCode, 1);
        ASSERT_EQ(zoltest::dialogs().shown.size(), 1);
        EXPECT_EQ(zoltest::dialogs().shown[0].prompt, prompt);
        EXPECT_EQ(zoltest::dialogs().shown[0].title, title);
        EXPECT_EQ(zoltest::dialogs().shown[0].buttons, zol::vbCritical);
        EXPECT_TRUE(reports->shown.isEmpty());
    };
    useCommandLine(QStringLiteral("SID=") + kSid);

    {
        SCOPED_TRACE("a server that takes the link and never answers");
        const QString folder = zoltest::makeDir(QStringLiteral("hub"));
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        qputenv("ZOLHUB_SOCKET", zoltest::hubSocketPath().toLocal8Bit());
        // A local server that accepts the link but never answers it.
        QLocalServer silent;
        ASSERT_TRUE(silent.listen(zoltest::hubSocketPath()));
        const int limitMs = zol::hub::HubLink::CallTimeoutMs();
        // A 500 ms call limit keeps the wait short and is quoted in the prompt; the earlier limit
        // is put back afterwards, so later tests keep it.
        zol::hub::HubLink::SetCallTimeoutMs(500);
        refusedWith(QStringLiteral("The link to the ZOL Hub session server ended before this program was admitted: "
                                   "no answer within 500 ms"));
        zol::hub::HubLink::SetCallTimeoutMs(limitMs);
    }
    {
        // The order a loaded machine only sometimes gives: the refusal is
        // sent and the link closed before the client's first call goes out.
        SCOPED_TRACE("a server that refuses and closes the link before the first call is written");
        const QString folder = zoltest::makeDir(QStringLiteral("refusing"));
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        const QString path = folder + QStringLiteral("/hub.sock");
        qputenv("ZOLHUB_SOCKET", path.toLocal8Bit());
        const QString why = QStringLiteral("no room for another link");
        // The refusal is sent as an ordinary hub frame whose "refused" key holds the reason.
        RefusingServer server(path, zol::hub::EncodeFrame({{QStringLiteral("refused"), why}}));
        ASSERT_TRUE(server.listening());
        // The link factory connects and then waits until the server has sent its refusal and
        // closed the link, forcing that order before the client's first call is written. Setting
        // the seam to nullptr afterwards brings back the default factory.
        zol::hub::linkFactorySeam.set([&]() -> std::shared_ptr<zol::hub::HubLink> {
            auto link = zol::hub::LocalHubLink::Connect(path);
            EXPECT_TRUE(server.waitRefused(zoltest::kHangLimitMs));
            return link;
        });
        refusedWith(QStringLiteral("ZOL Hub is running, but its session server refused the link: ") + why);
        zol::hub::linkFactorySeam.set(nullptr);
    }
    {
        SCOPED_TRACE("a zolhub out of file descriptors: it says why");
        // Skipped when the helper reports that descriptor exhaustion cannot be tested under the
        // sanitizer in use.
        if (const std::string why = zoltest::outOfDescriptorsUnderSanitizer(); !why.empty())
            GTEST_SKIP() << why;
        const QString prlimit = QStandardPaths::findExecutable(QStringLiteral("prlimit"));
        if (prlimit.isEmpty())
            GTEST_SKIP() << "prlimit is not installed";
        hub = std::make_unique<Hub>();
        // zolhub runs under prlimit with at most 64 open descriptors, so the 100 links below must
        // exhaust it.
        hub->runner = {prlimit, QStringLiteral("--nofile=64")};
        ASSERT_TRUE(hub->start());
        // Links enough to take every descriptor the hub has; held, so it
        // stays full.
        std::vector<std::unique_ptr<QLocalSocket>> links;
        for (int i = 0; i < 100; ++i) {
            links.push_back(std::make_unique<QLocalSocket>());
            links.back()->connectToServer(zoltest::hubSocketPath());
            ASSERT_TRUE(links.back()->waitForConnected(5000)) << i;
        }
        // Once at least one link has been dropped, the hub has run out of descriptors; the test
        // allows up to 20 seconds for that.
        ASSERT_TRUE(zoltest::waitUntil(
            [&] {
                return std::any_of(links.begin(), links.end(),
                                   [](const auto& l) { return l->state() == QLocalSocket::UnconnectedState; });
            },
            20000));
        // The prompt carries the system's text for EMFILE and the limit of 64, taken from zolhub's
        // own reason.
        refusedWith(QStringLiteral("ZOL Hub is running, but its session server refused the link: zolhub cannot take "
                                   "another link: ") +
                    qt_error_string(EMFILE) +
                    QStringLiteral(" (the limit is 64); it takes links again once others close"));
    }
}

// ---- Alive check --------------------------------------------------------------------

TEST_F(ZOLClassHubTest, TheConsoleHandleIsHandedOverOnceAfterItLoads)
{
    ASSERT_TRUE(startHub());
    ZOLClass& s = openSession();
    zoltest::settle(700);  // ticks before the console loads hand nothing over
    // No console window has loaded yet, so the handle is still 0.
    EXPECT_EQ(s.lnghWndfrmMain(), 0);

    // Loading frmMain, even without showing it, is what lets the next tick hand its handle to the
    // server.
    const TestForm& console = loadForm(QStringLiteral("frmMain"), false);
    ASSERT_TRUE(zoltest::waitUntil([&] { return s.lnghWndfrmMain() != 0; }, 3000));
    EXPECT_EQ(s.lnghWndfrmMain(), console.hWnd());
    // Further ticks resend nothing: the journal holds a single "let" of the handle.
    zoltest::settle(1200);
    EXPECT_EQ(journalCount(R"("kind":"let","member":"lnghWndfrmMain")"), 1);

    set(QStringLiteral("lnghWndfrmMain"), QStringLiteral("0"));  // the server forgot it
    // Once the server reads 0 again, a tick sends the handle a second time.
    ASSERT_TRUE(zoltest::waitUntil([&] { return s.lnghWndfrmMain() != 0; }, 3000));
    EXPECT_EQ(journalCount(R"("kind":"let","member":"lnghWndfrmMain")"), 2);
    EXPECT_EQ(end.calls, 0);
}

TEST_F(ZOLClassHubTest, KillingZolhubMakesTheNextTickCloseDownOnce)
{
    ASSERT_TRUE(startHub());
    openSession();
    loadForm(QStringLiteral("frmMain"), true);
    zoltest::settle(600);
    ASSERT_EQ(end.calls, 0);

    // Killing the hub process is picked up on the next tick, which closes the program down.
    hub->proc.kill();
    ASSERT_TRUE(hub->proc.waitForFinished(zoltest::kHangLimitMs));
    ASSERT_TRUE(zoltest::waitUntil([&] { return end.calls > 0; }, 3000));
    // Later ticks must not run the close-down again, so end is called once, gClosingDown is set
    // and every form is unloaded.
    zoltest::settle(1200);  // more ticks change nothing
    EXPECT_EQ(end.calls, 1);
    EXPECT_TRUE(modZOLEXERequired::gClosingDown);
    EXPECT_EQ(zol::Forms::Count(), 0);
    EXPECT_TRUE(reports->shown.isEmpty());
}

// A call that finds the session server gone makes it lost at once: the
// close-down of a signal handled before the alive check's next tick reads
// it so.
TEST_F(ZOLClassHubTest, ACallThatFindsTheServerGoneMakesItLostBeforeTheNextTick)
{
    ASSERT_TRUE(startHub());
    ZOLClass& s = openSession();
    EXPECT_FALSE(s.booLostHUB());
    hub->proc.kill();
    ASSERT_TRUE(hub->proc.waitForFinished(zoltest::kHangLimitMs));
    // Any property read that reaches the dead server sets booLostHUB on the spot, before any tick
    // has run.
    s.strCID();
    EXPECT_TRUE(s.booLostHUB());
    EXPECT_EQ(end.calls, 0);  // no tick has run
    EXPECT_TRUE(reports->shown.isEmpty());
}

// ---- Launcher commands ----------------------------------------------------------------

namespace {
struct ClosingCommand {
    // The test name printed for the case.
    const char* name;
    QStringList sets;  // name, value pairs given to the session first
    QStringList send;
    const char* statusLine;  // as it ends in the status log
    // Whether the no-access box is expected; if not, no box may appear at all.
    bool box;
    // Lets googletest print a case by its name, not by its raw bytes.
    friend void PrintTo(const ClosingCommand& c, std::ostream* os) { *os << c.name; }
};
}  // namespace

class ClosingCommandTest : public ZOLClassHubTest, public ::testing::WithParamInterface<ClosingCommand> {};

TEST_P(ClosingCommandTest, ClosesTheProgramDown)
{
    const ClosingCommand& c = GetParam();
    logStatusLines();
    ASSERT_TRUE(startHub());
    ZOLClass& s = openSession();
    loadForm(QStringLiteral("frmMain"), true);
    // Applied in pairs, in order; a trailing name without a value is skipped because of the i + 1
    // check.
    for (int i = 0; i + 1 < c.sets.size(); i += 2)
        set(c.sets[i], c.sets[i + 1]);

    send(c.send);
    ASSERT_TRUE(zoltest::waitUntil([&] { return end.calls > 0; }, zoltest::kHangLimitMs));
    // A short wait so that a second close-down, if one happened, is counted.
    zoltest::settle(100);
    EXPECT_EQ(end.calls, 1);
    EXPECT_EQ(zol::Forms::Count(), 0);
    // An empty statusLine means no status line is checked for the case.
    if (*c.statusLine) {
        EXPECT_TRUE(statusLog().contains(QLatin1Char('>') + QLatin1String(c.statusLine) + QStringLiteral("<\"")))
            << statusLog().toStdString();
    }
    // booCloseFromNEB is set only by CLOSEDOWN, never by the other commands that end the program.
    EXPECT_EQ(s.booCloseFromNEB(), c.send.value(0) == QLatin1String("CLOSEDOWN"));
    if (c.box) {
        ASSERT_EQ(zoltest::dialogs().shown.size(), 1);
        EXPECT_EQ(zoltest::dialogs().shown[0].prompt,
                  QStringLiteral("DEDARU is closing this module down because you do not have access to it."));
        EXPECT_EQ(zoltest::dialogs().shown[0].title, QStringLiteral("Program shutting down - No access to module"));
        EXPECT_EQ(zoltest::dialogs().shown[0].buttons, zol::vbOKOnly);
    } else {
        EXPECT_TRUE(zoltest::dialogs().shown.isEmpty());
    }
}

// NoAccessActedOn closes down because the session id differs and the mode is CMD with no matching
// command session id, unlike the NOACCESS cases in CommandsThatChangeNothing.
INSTANTIATE_TEST_SUITE_P(
    Commands, ClosingCommandTest,
    ::testing::Values(
        ClosingCommand{"LowerCaseLockapp", {}, {"lockapp"}, "ZOLClass - Bad ActiveX Command from DEDARU: lockapp", false},
        // The status window drops the trailing blank of the empty command.
        ClosingCommand{"NoCmd", {}, {"--no-cmd"}, "ZOLClass - Bad ActiveX Command from DEDARU:", false},
        ClosingCommand{"Terminate", {}, {"TERMINATE"}, "DEDARU has terminated this program:ZOLServerTest", false},
        ClosingCommand{"CloseDownWithoutReason", {}, {"CLOSEDOWN"}, "Lost HUB", false},
        ClosingCommand{"CloseDownWithReason", {}, {"CLOSEDOWN", "server stopped"},
                       "Lost HUB  Error from NEB: server stopped", false},
        ClosingCommand{"NoAccessActedOn", {"strSessionID", "ANOTHERSESSION", "strZOLMode", "CMD"}, {"NOACCESS"}, "",
                       true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ZOLClassHubTest, CommandsThatChangeNothing)
{
    ASSERT_TRUE(startHub());
    openSession();
    TestForm& shown = loadForm(QStringLiteral("frmMain"), true);
    const TestForm& hidden = loadForm(QStringLiteral("frmOther"), false);

    send({QStringLiteral("UNLOCKAPP")});  // nothing was locked
    send({QStringLiteral("NOACCESS")});   // the server still holds this program's session id
    // Each of these is accepted and has no visible effect.
    for (const char* accepted : {"LASTPROGRAMCLOSED", "APROGRAMCLOSED", "APROGRAMSTART"})
        send({QLatin1String(accepted)});
    set(QStringLiteral("strSessionID"), QStringLiteral("ANOTHERSESSION"));
    set(QStringLiteral("strZOLMode"), QStringLiteral(" cmd "));
    set(QStringLiteral("strCMDSessionID"), QStringLiteral("CMD"));
    send({QStringLiteral("NOACCESS")});  // mode and command session agree
    send({QStringLiteral("LOCKAPP")});   // shows that everything before has arrived
    // Commands are handled in the order sent, so once LOCKAPP has hidden the shown form, every
    // earlier command has been processed.
    ASSERT_TRUE(zoltest::waitUntil([&] { return !shown.Visible(); }, zoltest::kHangLimitMs));

    EXPECT_EQ(end.calls, 0);
    EXPECT_TRUE(zoltest::dialogs().shown.isEmpty());
    // The hidden form stays hidden, and both forms are still loaded.
    EXPECT_FALSE(hidden.Visible());
    EXPECT_EQ(zol::Forms::Count(), 2);
}

TEST_F(ZOLClassHubTest, LockAndUnlockRestoreTheWindowsTheyHid)
{
    ASSERT_TRUE(startHub());
    openSession();
    TestForm& console = loadForm(QStringLiteral("frmMain"), true);
    TestForm& results = loadForm(QStringLiteral("frmResults"), true);
    const TestForm& hidden = loadForm(QStringLiteral("frmHidden"), false);
    const auto visible = [&] { return QList<bool>{console.Visible(), results.Visible(), hidden.Visible()}; };
    // Sends the command, then waits until the visible state of the three forms matches.
    const auto command = [&](const char* cmd, QList<bool> expected) {
        send({QLatin1String(cmd)});
        EXPECT_TRUE(zoltest::waitUntil([&] { return visible() == expected; }, zoltest::kHangLimitMs)) << cmd;
    };

    // Lock, unlock, lock, unlock: every window back as it was.
    command("LOCKAPP", {false, false, false});
    command("UNLOCKAPP", {true, true, false});
    command("LOCKAPP", {false, false, false});
    command("UNLOCKAPP", {true, true, false});

    // Lock, lock, unlock: the first lock's windows come back too.
    command("LOCKAPP", {false, false, false});
    // Loaded and shown between the two locks; only the second lock hides it.
    TestForm& late = loadForm(QStringLiteral("frmLate"), true);
    send({QStringLiteral("LOCKAPP")});
    ASSERT_TRUE(zoltest::waitUntil([&] { return !late.Visible(); }, zoltest::kHangLimitMs));
    // One unlock shows the windows of both locks: the two hidden by the first lock and frmLate
    // hidden by the second.
    command("UNLOCKAPP", {true, true, false});
    EXPECT_TRUE(late.Visible());
    // After the unlock, the record of hidden forms is left holding a single empty entry.
    EXPECT_EQ(session().HiddenForms(), QStringList{QString()});
    EXPECT_EQ(end.calls, 0);
}

// ---- Look-ups -------------------------------------------------------------------------

TEST_F(ZOLClassHubTest, LookUpsAreAnsweredFromZolhubsTable)
{
    ASSERT_TRUE(startHub());
    ZOLClass& s = openSession();
    struct Pair {
        const char* app;
        const char* module;
        const char* port;
    } pairs[] = {{"ZFINANCE", "VAVOZO", "29432"},   {"ZSYSTEM", "HUB", "29410"},        {"ZPERSONNEL", "HRMAINT", "29436"},
                 {"ZFIXEDASSET", "FIXEDASSET", "29422"}, {"ZSYSTEM", "ZOLSYSSEC", "29424"}, {"ZSYSTEM", "JOBMENU", "29428"},
                 {"ZFINANCE", "AR01", "29433"},      {"ZSYSTEM", "ZOLXFR", "29420"},     {"ZSYSTEM", "NEB", "29412"}};
    for (const Pair& p : pairs) {
        EXPECT_EQ(s.GetServerIPFromModuleName(QLatin1String(p.app), QLatin1String(p.module), s.strServer()),
                  QStringLiteral("127.0.0.1"))
            << p.module;
        EXPECT_EQ(s.GetServerPortFromModuleName(QLatin1String(p.app), QLatin1String(p.module), QStringLiteral("1")),
                  QLatin1String(p.port))
            << p.module;
    }
    // An application and module the table does not hold fall back to the address passed as the
    // third argument.
    EXPECT_EQ(s.GetServerIPFromModuleName(QStringLiteral("ZNONE"), QStringLiteral("NONE"), QStringLiteral("10.0.0.9")),
              QStringLiteral("10.0.0.9"));
}
