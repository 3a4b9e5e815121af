// The zolhub stand-in as a real process: its socket, its commands, its files
// and the program's client over the socket.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <csignal>
#include <cerrno>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "runtime/AppError.h"
#include "platform/session/DEDaru.h"
#include "hub/HubConfig.h"
#include "hub/HubCore.h"
#include "protocol/HubLink.h"
#include "protocol/HubPaths.h"
#include "protocol/HubProtocol.h"
#include "runtime/Paths.h"
#include "support/FileSizeLimit.h"
#include "support/HubProcess.h"
#include "support/TestEnv.h"
#include "support/WaitUntil.h"

using namespace zol;
using namespace zol::hub;
using DEDaru::udtSettingsEntry;
using zoltest::Hub;
using zoltest::zolhub;

namespace {

using zoltest::errorOf;
// Every wait in this file goes through this wrapper, so it defaults to the shared hang limit.
// Waits that need longer pass their own limit in milliseconds, such as the 20000 and 60000 used
// below. The result is whatever zoltest::waitUntil returns, and callers assert on it.
constexpr auto runUntil = [](const std::function<bool()>& done, int limitMs = zoltest::kHangLimitMs) {
    return zoltest::waitUntil(done, limitMs);
};

// This identifier is 34 characters long, the most the set rules below allow for strSessionID.
// Appending "EXTRA6" makes the 40-character form that the admission test expects to be cut back to
// this one.
const QString kSid = QStringLiteral("DEMO0001SESSION0000000000000000001");

// Every link, every check that the socket file is gone and every StateFilePath call in this file
// goes through this one path. That keeps them all pointing at the socket of the hub under test.
QString socketPath()
{
    return zoltest::hubSocketPath();
}

// A program admitted into the session. Building one admits it with kSid and then records, in
// arrival order, each collection the hub pushes through MessageFromNEB. The connection captures
// this, so a Client must stay where it was built.
struct Client {
    // Created in the member initialiser, before the constructor body runs, so the admission below
    // has a message to use. With no hub listening, NEBMessage::New throws ErrServerUnavailable, as
    // the lost-server test shows, so a Client needs a running hub.
    std::shared_ptr<DEDaru::NEBMessage> msg = DEDaru::NEBMessage::New();
    std::shared_ptr<DEDaru::NEBRequest> req;
    QList<ZOLCollectionPtr> commands;

    Client()
    {
        // A false return means the hub did not know kSid. The failure is recorded, but
        // construction goes on, so later calls report their own errors.
        EXPECT_TRUE(msg->SetNormalProgramInstanceID(kSid));
        // The request object is only created after the admission attempt has gone through the
        // message.
        req = DEDaru::NEBRequest::New();
        QObject::connect(msg.get(), &DEDaru::NEBMessage::MessageFromNEB,
                         [this](const ZOLCollectionPtr& c) { commands.append(c); });
    }
};

// The settings update is refused with error 75 and this reason, not answered
// as a success.
void expectUpdateRefused(Client& c, const QString& why)
{
    // A return without a throw is itself a failure. A throw of any other type is not caught here,
    // so it ends the test with that exception.
    try {
        c.req->UpdateSettings();
        ADD_FAILURE() << "the failed write was answered as a success";
    } catch (const vb::AppError& e) {
        EXPECT_EQ(e.Number, vb::ErrPathFileAccess);
        // Only the start of the description is compared, so the hub may add detail after the
        // reason. The full text is printed when the check fails.
        EXPECT_TRUE(e.Description.startsWith(why)) << e.Description.toStdString();
    }
}

// zolhub under valgrind: a read of freed memory on its way out makes it end
// with 99 rather than by chance. False when valgrind is not installed. The
// sanitizer build's zolhub, which valgrind cannot host, checks itself: there
// the sanitizers end it with 99 instead.
bool underMemoryChecker(Hub& hub)
{
#if defined(ZOL_SANITIZE)
    (void)hub;
    // The existing options are kept and the exit code is appended. The variable is set before
    // hub.start, so it reaches the zolhub started next if that process takes this environment.
    qputenv("ASAN_OPTIONS", qgetenv("ASAN_OPTIONS") + ":exitcode=99");
    return true;
#else
    // On false, the callers choose. The stop test skips, while the frozen-hub test runs without a
    // checker.
    const QString valgrind = QStandardPaths::findExecutable(QStringLiteral("valgrind"));
    if (valgrind.isEmpty())
        return false;
    // The runner becomes the valgrind command line. With --error-exitcode=99, any error valgrind
    // reports ends the run with 99, which then fails the exit-code checks that expect 0 or 1.
    hub.runner = {valgrind, QStringLiteral("--quiet"), QStringLiteral("--error-exitcode=99"),
                  QStringLiteral("--suppressions=" ZOL_TEST_DATA_DIR "/valgrind.supp")};
    // Valgrind runs the hub far slower than a plain run, so the hub is given a minute to come up.
    hub.startLimitMs = 60000;
    return true;
#endif
}

// Two links stay open while zolhub stops: one never admitted with a frame
// half sent, and an admitted program's; zolhub is to end as it would without them.
void stopWithLinksOpen(Hub& hub, const std::function<void()>& stop, int wantExitCode)
{
    // The first open link: connected, but it never asks to be admitted.
    QLocalSocket raw;
    raw.connectToServer(socketPath());
    ASSERT_TRUE(raw.waitForConnected(5000));
    // Only the start of a frame is written, so the hub is left holding an unfinished frame on this
    // link when it stops.
    raw.write(QByteArray::fromHex("00000010") + "{\"call");
    raw.flush();
    Client program;  // its admission is answered: the hub holds both links by then
    // A blocking round trip on the program's own link. It must answer instance 1, the configured
    // one, before stop runs.
    ASSERT_EQ(program.msg->Get(QStringLiteral("lngHUBInstanceID")).toInt(), 1);
    stop();
    // Sixty seconds allows for a hub running under valgrind.
    ASSERT_TRUE(hub.proc.waitForFinished(60000));
    EXPECT_EQ(hub.proc.exitStatus(), QProcess::NormalExit) << hub.allOutput().toStdString();
    EXPECT_EQ(hub.proc.exitCode(), wantExitCode) << hub.allOutput().toStdString();
    // The hub removes its socket file on the way out, even with both links still open.
    EXPECT_FALSE(QFile::exists(socketPath()));
}

// `zolhub launch` with a program; the program's process id once zolhub has
// said it started it, else 0.
qint64 launch(Hub& hub, const QString& program)
{
    // If start fails, 0 is returned, so the caller's ASSERT_GT fails and prints the hub's output.
    if (!hub.start(QStringLiteral("launch"), {QStringLiteral("--program"), program}))
        return 0;
    // Waits up to the hang limit for the hub to report that it started the program.
    return hub.launchedPid(program, zoltest::kHangLimitMs);
}

// A client that speaks the protocol in raw frames: it calls without waiting
// for the replies and hangs up when it likes.
struct RawLink {
    // Connected in the constructor; a failed connect is recorded as a test failure, not thrown.
    QLocalSocket socket;
    // Gathers the bytes read into frames, so a reply is only counted once it has arrived whole.
    FrameReader reader;
    // Pre-incremented in call, so the first call carries id 1 and each later call the next id.
    qint64 nextCall = 0;
    // When false, the readyRead handler returns without reading. Bytes then pile up in the socket,
    // and in the kernel once the socket's own read buffer is bounded, which is how a test makes a
    // program that has stopped reading.
    bool reading = true;
    // Invoked once for each returned frame that has a reply key. Other frames, such as pushed
    // commands, are skipped, and so is everything if it is unset.
    std::function<void()> onReply;

    RawLink()
    {
        socket.connectToServer(socketPath());
        EXPECT_TRUE(socket.waitForConnected(5000));
        QObject::connect(&socket, &QLocalSocket::readyRead, [this] {
            if (!reading)
                return;
            // Each readyRead hands everything available to the reader. Every frame the reader
            // gives back is checked for a reply key.
            for (const QJsonObject& f : reader.feed(socket.readAll()))
                if (f.contains(QStringLiteral("reply")) && onReply)
                    onReply();
        });
    }
    void call(const QString& object, const QString& member, const QJsonArray& args = {})
    {
        // The call is written and the method returns without waiting. Answers are only counted
        // through onReply, never matched to their call ids.
        socket.write(EncodeFrame(QJsonObject{{QStringLiteral("call"), ++nextCall},
                                             {QStringLiteral("object"), object},
                                             {QStringLiteral("kind"), QStringLiteral("call")},
                                             {QStringLiteral("member"), member},
                                             {QStringLiteral("args"), args}}));
    }
};

QString itemOf(const ZOLCollectionPtr& c, const char* key)
{
    return c->Exists(QLatin1String(key)) ? c->Item(QLatin1String(key)).toString() : QStringLiteral("<none>");
}

// Has hub run under `prlimit --nofile=64`, so that links take every
// descriptor it has; or says why that cannot be done here.
std::string runShortOfDescriptors(Hub& hub)
{
    // A non-empty reason from the sanitizer check is passed straight back, and the test skips with
    // it.
    if (const std::string why = zoltest::outOfDescriptorsUnderSanitizer(); !why.empty())
        return why;
    const QString prlimit = QStandardPaths::findExecutable(QStringLiteral("prlimit"));
    if (prlimit.isEmpty())
        return "prlimit is not installed";
    // The limit of 64 here is the number the descriptor test later expects to find in the hub's
    // "the limit is 64" message. The empty return means the hub can be run this way.
    hub.runner = {prlimit, QStringLiteral("--nofile=64")};
    return {};
}

}  // namespace

TEST(ZolhubTest, AdmitsTheConfiguredSessionAndServesItsValues)
{
    Hub hub;
    ASSERT_TRUE(hub.start()) << hub.allOutput().toStdString();

    auto stranger = DEDaru::NEBMessage::New();
    // A message that never asked to be admitted is refused with ErrAutomation, even though the hub
    // is running.
    EXPECT_EQ(errorOf([&] { stranger->Get(QStringLiteral("strUserName")); }), vb::ErrAutomation);

    Client c;
    // A 40-character identifier cut to 34 is the session's.
    EXPECT_TRUE(c.msg->SetNormalProgramInstanceID(kSid + QStringLiteral("EXTRA6")));
    // An unknown identifier returns false. The Gets that follow still serve kSid, so a refused
    // admission does not undo the earlier one.
    EXPECT_FALSE(c.msg->SetNormalProgramInstanceID(QStringLiteral("UNKNOWN")));
    EXPECT_EQ(c.msg->Get(QStringLiteral("strSessionID")).toString(), kSid);
    EXPECT_EQ(c.msg->Get(QStringLiteral("strUserDiName")).toString(), QStringLiteral("Demo District"));
    EXPECT_EQ(c.msg->Get(QStringLiteral("lngHUBInstanceID")).toInt(), 1);
    // The configured port for this module comes back as text.
    EXPECT_EQ(c.msg->GetServerPortFromModuleName(QStringLiteral("ZPERSONNEL"), QStringLiteral("HRMAINT"),
                                                 QStringLiteral("1")),
              QStringLiteral("29436"));
    // For a module the hub does not know, the third argument comes back unchanged as the default.
    EXPECT_EQ(c.msg->GetServerIPFromModuleName(QStringLiteral("ZSYSTEM"), QStringLiteral("UNKNOWN"),
                                               QStringLiteral("10.1.1.1")),
              QStringLiteral("10.1.1.1"));

    // Add takes the value first and the key second. The journal check below shows
    // Add("ProcessNEBRequest", "CMD") written as ["CMD","ProcessNEBRequest"].
    auto reg = ZOLCollection::New();
    reg->Add(QStringLiteral("ProcessNEBRequest"), QStringLiteral("CMD"));
    reg->Add(QStringLiteral("DEDARU"), QStringLiteral("SetupNormalProgram"));
    reg->Add(QStringLiteral("ZOLServerTest"), QStringLiteral("ProgramName"));
    auto reply = ZOLCollection::New();
    // The hub answers through the reply collection, which must carry Result OK.
    c.msg->MessageToNEB(reg, reply);
    EXPECT_EQ(itemOf(reply, "Result"), QStringLiteral("OK"));

    // zolhub runs the command-line tool and returns its exit code, with 0 for a value that was
    // set. The Gets below show that a linked program sees the new values at once.
    EXPECT_EQ(zolhub({QStringLiteral("set"), QStringLiteral("strZOLMode"), QStringLiteral("cmd")}), 0);
    EXPECT_EQ(zolhub({QStringLiteral("set"), QStringLiteral("booCanLog"), QStringLiteral("false")}), 0);
    EXPECT_EQ(c.msg->Get(QStringLiteral("strZOLMode")).toString(), QStringLiteral("cmd"));
    EXPECT_EQ(c.msg->Get(QStringLiteral("booCanLog")).toBool(), false);
    QString said;
    // An unknown value name ends with 2, and the tool's output names the value.
    EXPECT_EQ(zolhub({QStringLiteral("set"), QStringLiteral("strNoSuch"), QStringLiteral("x")}, &said), 2);
    EXPECT_TRUE(said.contains(QStringLiteral("No session value named strNoSuch")));

    // The journal shows the registration's keys and hides the identifier.
    const QByteArray journal = zoltest::readFile(hub.journal);
    // The pairs appear as key, value and in the order they were added.
    EXPECT_TRUE(journal.contains(R"(["CMD","ProcessNEBRequest"],["SetupNormalProgram","DEDARU"],["ProgramName","ZOLServerTest"])"));
    // The admission call itself is journaled, as the next check shows, yet the identifier it
    // carried must not appear anywhere in the journal.
    EXPECT_FALSE(journal.contains(kSid.toUtf8()));
    EXPECT_TRUE(journal.contains("\"member\":\"SetNormalProgramInstanceID\""));
}

TEST(ZolhubTest, LauncherCommandsReachTheProgramAsTyped)
{
    Hub hub;
    ASSERT_TRUE(hub.start());
    Client c;

    // The lower-case command must reach the program as typed, not changed to upper case.
    EXPECT_EQ(zolhub({QStringLiteral("send"), QStringLiteral("lockapp")}), 0);
    // The text after the command becomes an item keyed by the command's own name, as the checks on
    // the second collection show.
    EXPECT_EQ(zolhub({QStringLiteral("send"), QStringLiteral("CLOSEDOWN"), QStringLiteral("server stopped")}), 0);
    // With --no-cmd, an empty collection is sent; it arrives as the third collection, with a count
    // of 0.
    EXPECT_EQ(zolhub({QStringLiteral("send"), QStringLiteral("--no-cmd")}), 0);
    QString said;
    // No program holds instance 2, so the send reaches nobody, ends with 1 and is never counted
    // among the delivered collections.
    EXPECT_EQ(zolhub({QStringLiteral("send"), QStringLiteral("--instance"), QStringLiteral("2"), QStringLiteral("TERMINATE")},
                     &said),
              1);
    EXPECT_TRUE(said.contains(QStringLiteral("sent to 0 program(s)")));

    // Pushed commands arrive asynchronously, so the test waits for exactly the three that were
    // delivered.
    ASSERT_TRUE(runUntil([&] { return c.commands.size() == 3; }));
    EXPECT_EQ(itemOf(c.commands.at(0), "CMD"), QStringLiteral("lockapp"));
    EXPECT_EQ(itemOf(c.commands.at(1), "CMD"), QStringLiteral("CLOSEDOWN"));
    EXPECT_EQ(itemOf(c.commands.at(1), "CLOSEDOWN"), QStringLiteral("server stopped"));
    EXPECT_EQ(c.commands.at(2)->Count(), 0);
}

TEST(ZolhubTest, CallsOfAProgramThatHangsUpWhileLauncherCommandsWaitForItStillTakeEffect)
{
    Hub hub;
    ASSERT_TRUE(hub.start());
    RawLink program;
    bool admitted = false;
    program.onReply = [&] { admitted = true; };
    // The program's first call is its admission, and the test waits for its reply before going on.
    program.call(QStringLiteral("message"), QStringLiteral("SetNormalProgramInstanceID"), {kSid});
    ASSERT_TRUE(runUntil([&] { return admitted; }));
    // From here the program reads nothing: launcher commands pile up for it
    // in the hub, past the bound that holds back its calls.
    program.reading = false;
    // Bounding the socket's own buffer at 4096 bytes makes the unread commands back up in the
    // kernel and then in the hub, not inside this process.
    program.socket.setReadBufferSize(4096);
    RawLink launcher;
    int sent = 0;
    launcher.onReply = [&] { ++sent; };
    // Each command carries 64 * 1024 characters, so forty of them make the 2.5 MiB, far beyond
    // what the 4096-byte buffer lets the program take in.
    constexpr int kCommands = 40;  // 2.5 MiB
    // Two pairs: CMD set to LOCKAPP, and a LOCKAPP item carrying the long text, in the shape the
    // hub shows for commands with text.
    const QJsonObject command{{QStringLiteral("$set"), QJsonArray{QJsonArray{"CMD", "LOCKAPP"},
                                                                  QJsonArray{"LOCKAPP", QString(64 * 1024, 'r')}}}};
    for (int i = 0; i < kCommands; ++i)
        launcher.call(QStringLiteral("control"), QStringLiteral("send"), {0, command});
    // Each reply to the launcher counts one send the hub accepted. All forty must be answered
    // while the program reads nothing.
    ASSERT_TRUE(runUntil([&] { return sent == kCommands; }, 20000));

    // More calls than the hub holds unread at a time, then the program hangs
    // up: what the hub has not read yet is still in its socket then.
    constexpr int kWrites = 48;  // 200 KiB
    for (int i = 0; i < kWrites; ++i) {
        const QJsonObject entry{{QStringLiteral("$record"), QStringLiteral("udtSettingsEntry")},
                                {QStringLiteral("UserID"), QStringLiteral("USER01")},
                                {QStringLiteral("Key"), QStringLiteral("KEY%1").arg(i)},
                                {QStringLiteral("Value"), QString(4096, 'v')}};
        // Each entry has its own key, KEY0 to KEY47, so the store must end up holding 48 distinct
        // entries.
        program.call(QStringLiteral("request"), QStringLiteral("AddSettingsUpdate"), {entry, false});
    }
    program.call(QStringLiteral("request"), QStringLiteral("UpdateSettings"));
    // flush is called on each poll until every byte has been handed to the operating system. abort
    // discards writes still queued in the socket, which would drop calls before the hub could read
    // them.
    ASSERT_TRUE(runUntil([&] {
        program.socket.flush();
        return program.socket.bytesToWrite() == 0;
    }));
    program.socket.abort();

    // The store lives in the zolhub user folder, and its entries array is counted on each poll.
    const QString store = zol::paths::UserFolder(QStringLiteral("zolhub")) + QStringLiteral("/settings.json");
    const auto stored = [&] {
        return QJsonDocument::fromJson(zoltest::readFile(store))
            .object()
            .value(QStringLiteral("entries"))
            .toArray()
            .size();
    };
    // Every write must be stored even though the program hung up before the hub had read all its
    // calls.
    EXPECT_TRUE(runUntil([&] { return stored() == kWrites; }, 20000))
        << stored() << " of " << kWrites << " writes stored\n"
        << hub.allOutput().toStdString();
    // The launcher's link must survive the program's hang-up and the backlog of commands left for
    // it.
    EXPECT_EQ(launcher.socket.state(), QLocalSocket::ConnectedState);
}

TEST(ZolhubTest, SettingsAndMasterFilesOverTheSocket)
{
    Hub hub;
    ASSERT_TRUE(hub.start());
    Client c;
    QList<udtSettingsEntry> got;
    bool last = false;
    // One signal is emitted for each matching entry. The flag is true on the last one, which is
    // what the waits below look for.
    QObject::connect(c.req.get(), &DEDaru::NEBRequest::DoneGettingSettings, [&](const udtSettingsEntry& e, bool l) {
        got << e;
        last = l;
    });
    const udtSettingsEntry a{QStringLiteral("USER01"), QStringLiteral("VIVO"), QStringLiteral("GENERAL"),
                             QStringLiteral("GENERAL"), QStringLiteral("CONNECTTWICE"), QStringLiteral("1"),
                             QStringLiteral("d")};
    // UpdateSettings blocks until the hub has written the store, so the file can be read straight
    // after.
    c.req->AddSettingsUpdate(a, true);
    c.req->UpdateSettings();
    // Stored before UpdateSettings returned.
    EXPECT_TRUE(zoltest::readFile(zol::paths::UserFolder(QStringLiteral("zolhub")) + QStringLiteral("/settings.json"))
                    .contains("CONNECTTWICE"));
    // The request copies a with Key, Value and Desc cleared, and must still get back a in full,
    // key and value included.
    udtSettingsEntry want = a;
    want.Key.clear();
    want.Value.clear();
    want.Desc.clear();
    c.req->AddSettingsRequest(want, true);
    c.req->GetRequestedSettings();
    // Entries arrive as signals, so the test waits for the one marked last before counting them.
    ASSERT_TRUE(runUntil([&] { return last; }));
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got.first(), a);

    ZOLCollectionPtr extract;
    // When the hub reports that master files are ready, the extract is built inside the handler.
    // It uses the field master named here, sorted by FieldId.
    QObject::connect(c.req.get(), &DEDaru::NEBRequest::DoneGettingMF, [&] {
        auto p = ZOLCollection::New();
        p->Add(QStringLiteral("GLDSYS.M_FIELD_MASTER"), QStringLiteral("MFName"));
        p->Add(QStringLiteral("FieldId"), QStringLiteral("SortFieldName1"));
        c.req->SetupMF(p);
        extract = c.req->ReturnMFAsCollection(p);
    });
    // The master-files command is given 2000 ms to wait, and must end with 0.
    EXPECT_EQ(zolhub({QStringLiteral("master-files"), QStringLiteral("--wait-ms"), QStringLiteral("2000")}), 0);
    ASSERT_TRUE(runUntil([&] { return extract != nullptr; }));
    // Compared as texts, "12" sorts before "3", because '1' comes before '3' at the first
    // character.
    EXPECT_EQ(extract->Item(QStringLiteral("ITEM_DATA")).toStringList(),  // sorted as texts
              (QStringList{QStringLiteral("12"), QStringLiteral("3")}));

    // A restarted zolhub finds the stored entry.
    hub.stop();
    // A fresh hub started after the first stopped can answer only from what was written to the
    // store.
    Hub again;
    ASSERT_TRUE(again.start());
    Client d;
    got.clear();
    last = false;
    QObject::connect(d.req.get(), &DEDaru::NEBRequest::DoneGettingSettings, [&](const udtSettingsEntry& e, bool l) {
        got << e;
        last = l;
    });
    d.req->AddSettingsRequest(want, false);
    d.req->GetRequestedSettings();
    ASSERT_TRUE(runUntil([&] { return last; }));
    // value(0) gives an empty entry when nothing came back, so the check fails instead of reading
    // past the end of the list.
    EXPECT_EQ(got.value(0).Value, QStringLiteral("1"));
}

TEST(ZolhubTest, AStoreThatCannotBeWrittenKeepsTheOldFileAndSaysSo)
{
    const QString store = zol::paths::UserFolder(QStringLiteral("zolhub")) + QStringLiteral("/settings.json");
    const udtSettingsEntry kept{QStringLiteral("USER01"),    QStringLiteral("VIVO"),       QStringLiteral("GENERAL"),
                                QStringLiteral("GENERAL"),   QStringLiteral("SERVERTYPE"), QStringLiteral("3"),
                                QStringLiteral("ServerType")};
    {
        // The first hub and its client end with this block, leaving a store that holds SERVERTYPE
        // before the limited hub starts.
        Hub hub;
        ASSERT_TRUE(hub.start());
        Client c;
        c.req->AddSettingsUpdate(kept, true);
        c.req->UpdateSettings();
    }
    // These exact bytes are what every later read of the store must still match.
    const QByteArray before = zoltest::readFile(store);
    ASSERT_TRUE(before.contains("SERVERTYPE"));

    // The disk fills up: this zolhub may not grow a file past 4 KiB, and it
    // runs as a user's limit would start it, with SIGXFSZ at its default.
    Hub hub;
    // The limit of 4096 bytes is applied to the process before start, so it holds from the hub's
    // first write.
    zoltest::dieWithTestUnderFileSizeLimit(hub.proc, 4096);
    ASSERT_TRUE(hub.start());
    // The state file written at start must fit under the limit, or the hub could not have started.
    ASSERT_LT(QFileInfo(StateFilePath(socketPath())).size(), 4096);
    {
        Client c;
        // Three values of 2000 characters come to 6000 bytes, more than the whole 4096-byte limit.
        for (int i = 1; i <= 3; ++i)  // the console's history: more than the room left
            c.req->AddSettingsUpdate({QStringLiteral("USER01"), QStringLiteral("VIVO"), QStringLiteral("GENERAL"),
                                      QStringLiteral("MESSAGES"), QStringLiteral("HISTORY%1").arg(i),
                                      QString(2000, QLatin1Char('h')),
                                      QStringLiteral("Message History Number %1").arg(i)},
                                     false);
        // qt_error_string(EFBIG) supplies the system's text for a file that grew too large, the
        // error a write past the limit gives when SIGXFSZ does not end the process.
        const QString why = QStringLiteral("Cannot write the settings store %1: %2").arg(store, qt_error_string(EFBIG));
        expectUpdateRefused(c, why);
        // The old store must be byte for byte what it was: the failed write replaced nothing.
        EXPECT_EQ(zoltest::readFile(store), before);
        // The hub also writes the same reason to its output, prefixed with "zolhub: ".
        EXPECT_TRUE(runUntil([&] { return QString::fromUtf8(hub.allOutput()).contains("zolhub: " + why); }))
            << hub.allOutput().toStdString();
    }
    hub.stop();
    // The hub still ends normally with 0 after the refused write, so hitting the limit did not end
    // the process.
    EXPECT_EQ(hub.proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(hub.proc.exitCode(), 0);
    EXPECT_EQ(zoltest::readFile(store), before);
    // Only settings.json may be left in the folder, including hidden files, so the failed write
    // left no partial file beside it.
    EXPECT_EQ(QDir(QFileInfo(store).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList({"settings.json"}));
    // Both the socket and the state file are removed at stop.
    EXPECT_FALSE(QFile::exists(socketPath()));
    EXPECT_FALSE(QFile::exists(StateFilePath(socketPath())));

    // The next zolhub starts with every setting.
    Hub again;
    ASSERT_TRUE(again.start()) << again.allOutput().toStdString();
    Client d;
    QList<udtSettingsEntry> got;
    bool last = false;
    QObject::connect(d.req.get(), &DEDaru::NEBRequest::DoneGettingSettings, [&](const udtSettingsEntry& e, bool l) {
        got << e;
        last = l;
    });
    d.req->AddSettingsRequest(kept, true);
    d.req->GetRequestedSettings();
    ASSERT_TRUE(runUntil([&] { return last; }));
    // The restarted hub must give back exactly the entry written before the limit was set.
    EXPECT_EQ(got, QList<udtSettingsEntry>{kept});
}

TEST(ZolhubTest, AStoreWhoseFolderCannotBeMadeNamesTheFolderAndItsReason)
{
    struct Case {
        const char* what;
        int error;
        std::function<void(const QString& home)> spoil;
    };
    const QList<Case> cases = {
        {"a read-only home", EACCES,
         [](const QString& home) { ::chmod(QFile::encodeName(home).constData(), 0555); }},
        {"a file where a folder belongs", ENOTDIR,
         [](const QString& home) { zoltest::writeFile(home + QStringLiteral("/.local"), "not a folder"); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case gets its own home, named by its error number, so the first case's spoiling
        // cannot affect the second.
        const QString home = zoltest::makeDir(QStringLiteral("home-") + QString::number(k.error));
        k.spoil(home);
        // Without this check, a root run would create the folder and the expected refusal would
        // never come.
        if (k.error == EACCES && ::access(QFile::encodeName(home).constData(), W_OK) == 0)
            continue;  // permissions hold back no root
        // Several folder levels under the home are missing, so making the store's folder has to
        // create them.
        const QString store = home + QStringLiteral("/.local/share/zol/zolhub/settings.json");
        const QString folder = QFileInfo(store).absolutePath();
        QJsonObject config = zol::hub::DemoConfig();
        config.insert(QStringLiteral("settingsFile"), store);
        Hub hub(config);
        // The hub must start even though the folder cannot be made. The failure only shows on the
        // first write.
        ASSERT_TRUE(hub.start()) << hub.allOutput().toStdString();
        Client c;
        c.req->AddSettingsUpdate({QStringLiteral("USER01"), QStringLiteral("VIVO"), QStringLiteral("GENERAL"),
                                  QStringLiteral("GENERAL"), QStringLiteral("SERVERTYPE"), QStringLiteral("3"),
                                  QStringLiteral("ServerType")},
                                 true);
        // The message names the store, the folder that could not be made and the system's text for
        // the error.
        const QString why = QStringLiteral("Cannot write the settings store %1: its folder %2 cannot be made (%3)")
                                .arg(store, folder, qt_error_string(k.error));
        expectUpdateRefused(c, why);
        EXPECT_TRUE(runUntil([&] { return QString::fromUtf8(hub.allOutput()).contains("zolhub: " + why); }))
            << hub.allOutput().toStdString();
    }
}

TEST(ZolhubTest, AKeyTheStateFileCannotTakeIsRefusedAndTheOldKeyStays)
{
    Hub hub;
    // Room for the state file as it starts and the journal, not for a key
    // of 4000 characters.
    zoltest::dieWithTestUnderFileSizeLimit(hub.proc, 3500);
    ASSERT_TRUE(hub.start()) << hub.allOutput().toStdString();
    const QString state = StateFilePath(socketPath());
    const QByteArray before = zoltest::readFile(state);
    // The state file already holds the first key when the hub is up.
    ASSERT_TRUE(before.contains("strKeyString1"));
    Client c;
    const QString oldKey = c.msg->Get(QStringLiteral("strKeyString1")).toString();

    QString said;
    const QString longKey(4000, QLatin1Char('k'));
    // The tool ends with 2 and gives the reason, naming the state file and EFBIG.
    EXPECT_EQ(zolhub({QStringLiteral("set"), QStringLiteral("strKeyString1"), longKey}, &said), 2);
    const QString why = QStringLiteral("cannot write the state file %1: %2; strKeyString1 was left as it was")
                            .arg(state, qt_error_string(EFBIG));
    EXPECT_TRUE(said.contains(why)) << said.toStdString();
    // No "set in" success wording may appear next to the refusal.
    EXPECT_FALSE(said.contains(QStringLiteral("set in"))) << said.toStdString();
    // The state file must be unchanged, and the linked program still reads the old key.
    EXPECT_EQ(zoltest::readFile(state), before);
    // Both sides go on with the old key.
    EXPECT_EQ(c.msg->Get(QStringLiteral("strKeyString1")).toString(), oldKey);

    // A key that fits is set and kept.
    EXPECT_EQ(zolhub({QStringLiteral("set"), QStringLiteral("strKeyString1"), QStringLiteral("NEWKEY1")}, &said), 0)
        << said.toStdString();
    EXPECT_TRUE(zoltest::readFile(state).contains("NEWKEY1"));
    EXPECT_EQ(c.msg->Get(QStringLiteral("strKeyString1")).toString(), QStringLiteral("NEWKEY1"));
}

TEST(ZolhubTest, ALostOrSilentServerIsError462WithinTheLimit)
{
    {
        Hub hub;
        ASSERT_TRUE(hub.start());
        Client c;
        // kill ends the hub without any clean-up, so the client finds its link gone.
        hub.proc.kill();
        ASSERT_TRUE(hub.proc.waitForFinished(zoltest::kHangLimitMs));
        // Each of the three paths that reach the hub fails with the same error: an admitted
        // message, a request, and creating a new message.
        EXPECT_EQ(errorOf([&] { c.msg->Get(QStringLiteral("lngHUBInstanceID")); }), vb::ErrServerUnavailable);
        EXPECT_EQ(errorOf([&] { c.req->lngClientSessID(); }), vb::ErrServerUnavailable);
        EXPECT_EQ(errorOf([&] { DEDaru::NEBMessage::New(); }), vb::ErrServerUnavailable);
    }
    // A server that accepts and never answers.
    QLocalServer silent;
    // The killed hub left its socket file behind, and removeServer deletes it so that listen can
    // bind the path.
    QLocalServer::removeServer(socketPath());
    ASSERT_TRUE(silent.listen(socketPath()));
    // The call limit is 300 ms, so the silent server should cost about that long.
    HubLink::SetCallTimeoutMs(300);
    auto msg = DEDaru::NEBMessage::New();
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(errorOf([&] { msg->SetNormalProgramInstanceID(kSid); }), vb::ErrServerUnavailable);
    // 250 sits just under the 300 ms limit, and 3000 sits far above it: the call must neither give
    // up early nor hang.
    EXPECT_GE(t.elapsed(), 250);
    EXPECT_LT(t.elapsed(), 3000);
}

TEST(ZolhubTest, KeepsItsSecretsInAPrivateStateFile)
{
    Hub hub;
    ASSERT_TRUE(hub.start());
    struct stat st {};
    // The hub's folder under the temporary root must be open to its owner only, with mode 0700.
    ASSERT_EQ(::stat(QFile::encodeName(zoltest::tempRoot() + QStringLiteral("/hub")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const QString state = StateFilePath(socketPath());
    ASSERT_EQ(::stat(QFile::encodeName(state).constData(), &st), 0);
    // The state file must be readable and writable by its owner only, with mode 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const QJsonObject s = QJsonDocument::fromJson(zoltest::readFile(state))
                              .object()
                              .value(QStringLiteral("sessions"))
                              .toArray()
                              .first()
                              .toObject();
    EXPECT_EQ(s.value(QStringLiteral("strSessionID")).toString(), kSid);
    QStringList secrets{kSid};
    // Each of the four secret values must be at least 16 characters long. Each is collected so the
    // end of the test can search for it.
    for (const char* k : {"strKeyString1", "strKeyString2", "strBeginSentinel", "strEndSentinel"}) {
        const QString v = s.value(QLatin1String(k)).toString();
        EXPECT_GE(v.size(), 16) << k;
        secrets << v;
    }
    {
        Client c;
        EXPECT_EQ(c.msg->Get(QStringLiteral("strKeyString1")).toString(), secrets.at(1));
        // Let changes the second key through the program. The test waits until the hub has written
        // it to the state file, and adds it to the secrets.
        c.msg->Let(QStringLiteral("strKeyString2"), QStringLiteral("NEWKEY2"));
        secrets << QStringLiteral("NEWKEY2");
        EXPECT_TRUE(runUntil([&] { return zoltest::readFile(state).contains("NEWKEY2"); }));
    }

    // Stopping removes the socket and the state file along with its secrets.
    hub.stop();
    EXPECT_FALSE(QFile::exists(socketPath()));
    EXPECT_FALSE(QFile::exists(state));
    // No secret may appear in the hub's output or in its journal.
    const QByteArray seen = hub.allOutput() + zoltest::readFile(hub.journal);
    for (const QString& secret : secrets)
        EXPECT_FALSE(seen.contains(secret.toUtf8())) << secret.toStdString();
}

TEST(ZolhubTest, RefusesWhatItCannotServeSafely)
{
    Hub hub;
    ASSERT_TRUE(hub.start());
    QString said;
    // A second serve with the same configuration ends with 2 while the first is running.
    EXPECT_EQ(zolhub({QStringLiteral("serve"), QStringLiteral("--config"), hub.configFile}, &said), 2);
    EXPECT_TRUE(said.contains(QStringLiteral("already running"))) << said.toStdString();

    // A client that breaks the protocol loses its own link only.
    QLocalSocket raw;
    raw.connectToServer(socketPath());
    ASSERT_TRUE(raw.waitForConnected(2000));
    // A malformed frame makes the hub close this link. The Client built after it is still served,
    // so only this link was lost.
    raw.write(QByteArray::fromHex("00000005") + "hello");
    EXPECT_TRUE(raw.waitForDisconnected(5000));
    Client c;
    EXPECT_EQ(c.msg->Get(QStringLiteral("strUserSite")).toString(), QStringLiteral("0001"));
    hub.stop();

    const QString open = zoltest::makeDir(QStringLiteral("open"));
    ::chmod(QFile::encodeName(open).constData(), 0755);
    EXPECT_EQ(zolhub({QStringLiteral("serve"), QStringLiteral("--config"), hub.configFile, QStringLiteral("--socket"),
                      open + QStringLiteral("/hub.sock")},
                     &said),
              2);
    EXPECT_TRUE(said.contains(QStringLiteral("open to other users"))) << said.toStdString();

    // "sessions" has to be an array here, and the refusal names the field that is wrong.
    const QString bad = zoltest::writeFile(zoltest::tempRoot() + QStringLiteral("/bad.json"), "{\"sessions\": 3}");
    EXPECT_EQ(zolhub({QStringLiteral("serve"), QStringLiteral("--config"), bad}, &said), 2);
    EXPECT_TRUE(said.contains(QStringLiteral("\"sessions\""))) << said.toStdString();
    // With no hub running, a send ends with 3.
    EXPECT_EQ(zolhub({QStringLiteral("send"), QStringLiteral("LOCKAPP")}, &said), 3);
    EXPECT_TRUE(said.contains(QStringLiteral("not running"))) << said.toStdString();
}

TEST(ZolhubTest, ServeStoppedWithLinksStillOpenEndsCleanly)
{
    Hub hub;
    if (!underMemoryChecker(hub))
        GTEST_SKIP() << "valgrind is not installed";
    ASSERT_TRUE(hub.start()) << hub.allOutput().toStdString();
    // terminate sends SIGTERM, and the hub is expected to end with 0.
    stopWithLinksOpen(hub, [&] { hub.proc.terminate(); }, 0);
}

TEST(ZolhubTest, LaunchWhoseProgramEndsWithLinksStillOpenEndsWithTheProgramsCode)
{
    // Both variables are set before the hub starts so that child.sh, which the hub starts, can
    // read them.
    qputenv("CHILD_OUT", (zoltest::tempRoot() + QStringLiteral("/child.txt")).toLocal8Bit());
    qputenv("CHILD_WAIT", "60");
    Hub hub;
    if (!underMemoryChecker(hub))
        GTEST_SKIP() << "valgrind is not installed";
    // The pid is only known once the hub reports that it started the program.
    const qint64 pid = launch(hub, QStringLiteral(ZOL_TEST_DATA_DIR "/child.sh"));
    ASSERT_GT(pid, 0) << hub.allOutput().toStdString();
    // The program is killed: zolhub ends with 1, its code for a crash.
    stopWithLinksOpen(hub, [&] { ::kill(pid_t(pid), SIGKILL); }, 1);
}

TEST(ZolhubTest, AHubFrozenUnderItsConsoleLivesOnAndPassesOnTheConsolesCode)
{
    Hub hub;
    underMemoryChecker(hub);  // where there is one, a read of freed memory never passes by chance
    // The console is the program's own test build, started through the hub.
    const qint64 console = launch(hub, QStringLiteral(ZOL_BINARY_DIR "/src/ZOLServerTest"));
    ASSERT_GT(console, 0) << hub.allOutput().toStdString();
    // The console is up once its alive check has handed over its window.
    ASSERT_TRUE(runUntil([&] { return zoltest::readFile(hub.journal).contains(R"("member":"lnghWndfrmMain")"); }));

    // A second program stays linked throughout.
    Client other;

    // Frozen, the hub answers no alive check: the console gives it up at the
    // call's time limit and closes down, while the hub cannot even reap it.
    ASSERT_EQ(::kill(pid_t(hub.proc.processId()), SIGSTOP), 0);
    // The third field of /proc/<pid>/stat is the process state. For example, "4242 (ZOLServerTest)
    // Z ..." gives "Z" at index 2: the console has ended, but no one has reaped it.
    const QString stat = QStringLiteral("/proc/%1/stat").arg(console);
    const bool consoleEnded = runUntil(
        [&] { return zoltest::readFile(stat).split(' ').value(2) == "Z"; }, 60000);
    ::kill(pid_t(hub.proc.processId()), SIGCONT);
    ASSERT_TRUE(consoleEnded);

    // Once resumed, the hub reaps the console and ends with the console's code, here 0.
    ASSERT_TRUE(hub.proc.waitForFinished(zoltest::kHangLimitMs));
    EXPECT_EQ(hub.proc.exitStatus(), QProcess::NormalExit) << hub.allOutput().toStdString();
    EXPECT_EQ(hub.proc.exitCode(), 0) << hub.allOutput().toStdString();
    EXPECT_FALSE(QFile::exists(socketPath()));
}

TEST(ZolhubTest, LaunchStartsTheProgramWithTheSessionAndTheSocket)
{
    const QString record = zoltest::tempRoot() + QStringLiteral("/child.txt");
    qputenv("CHILD_OUT", record.toLocal8Bit());
    Hub hub;
    // The words after "--" are passed to the program as they are, "two words" as one argument.
    ASSERT_TRUE(hub.start(QStringLiteral("launch"), {QStringLiteral("--program"),
                                                      QStringLiteral(ZOL_TEST_DATA_DIR "/child.sh"),
                                                      QStringLiteral("--"), QStringLiteral("ZOLLOG=Y"),
                                                      QStringLiteral("two words")}));
    ASSERT_TRUE(hub.proc.waitForFinished(zoltest::kHangLimitMs));
    // The hub ends with the program's exit code, 7.
    EXPECT_EQ(hub.proc.exitCode(), 7);  // the program's own
    // child.sh records one line per argument and then the socket path it was given. SID=kSid comes
    // first, ahead of the words passed after "--".
    EXPECT_EQ(QString::fromUtf8(zoltest::readFile(record)).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("arg:SID=") + kSid, QStringLiteral("arg:ZOLLOG=Y"),
                           QStringLiteral("arg:two words"), QStringLiteral("socket:") + socketPath()}));
    EXPECT_FALSE(QFile::exists(socketPath()));
}

TEST(ZolhubTest, StoppedWhileTheProgramRunsLeavesItToNoticeByItself)
{
    qputenv("CHILD_OUT", (zoltest::tempRoot() + QStringLiteral("/child.txt")).toLocal8Bit());
    qputenv("CHILD_WAIT", "30");
    Hub hub;
    const qint64 pid = launch(hub, QStringLiteral(ZOL_TEST_DATA_DIR "/child.sh"));
    ASSERT_GT(pid, 0) << hub.allOutput().toStdString();

    // zolhub serves on for the program's close-down; a program that was not
    // stopped with it is left running when that time is up.
    hub.proc.terminate();
    ASSERT_TRUE(hub.proc.waitForFinished(zoltest::kHangLimitMs)) << hub.allOutput().toStdString();
    EXPECT_EQ(hub.proc.exitCode(), 0) << hub.allOutput().toStdString();
    EXPECT_TRUE(hub.allOutput().contains("stopping; serving the program"));
    // Signal 0 only checks that the process exists. A return of 0 means the program outlived the
    // hub.
    EXPECT_EQ(::kill(pid_t(pid), 0), 0);  // still running
    EXPECT_FALSE(QFile::exists(socketPath()));
    ::kill(pid_t(pid), SIGKILL);
}

TEST(ZolhubTest, OutOfFileDescriptorsItRefusesLinksSaysSoOnceAndListensOn)
{
    Hub hub;
    if (const std::string why = runShortOfDescriptors(hub); !why.empty())
        GTEST_SKIP() << why;
    ASSERT_TRUE(hub.start()) << hub.allOutput().toStdString();

    // Twice as many links as it has descriptors, twice over: those past the
    // limit are closed by the hub, and the others still count once they go.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::unique_ptr<QLocalSocket>> links;
        // 100 links are more than the 64 descriptors the hub may hold, so some must be refused.
        for (int i = 0; i < 100; ++i) {
            links.push_back(std::make_unique<QLocalSocket>());
            links.back()->connectToServer(socketPath());
            ASSERT_TRUE(links.back()->waitForConnected(5000)) << i;
        }
        // The wait ends once the hub has closed at least one link.
        EXPECT_TRUE(runUntil([&] {
            return std::any_of(links.begin(), links.end(),
                               [](const auto& l) { return l->state() == QLocalSocket::UnconnectedState; });
        }));
        // Clearing the list closes every link of this round.
        links.clear();
    }

    // Once the hub has seen the links go, it answers again on the socket it
    // had (a `send` that reaches no program ends with 1, one refused with 3).
    ASSERT_TRUE(runUntil([&] {
        return zolhub({QStringLiteral("send"), QStringLiteral("--no-cmd")}) == 1;
    })) << hub.allOutput().toStdString();
    {
        Client c;
        // Admission works again, and a send reaches the new program.
        EXPECT_EQ(c.msg->Get(QStringLiteral("lngHUBInstanceID")).toInt(), 1);
        EXPECT_EQ(zolhub({QStringLiteral("send"), QStringLiteral("LOCKAPP")}), 0);
        ASSERT_TRUE(runUntil([&] { return c.commands.size() == 1; }));
    }

    // A second zolhub is refused, even when the socket file is gone, and
    // leaves the live one's state file alone.
    const QString state = StateFilePath(socketPath());
    const QByteArray keys = zoltest::readFile(state);
    ASSERT_TRUE(keys.contains("strKeyString1"));
    // The second run removes the socket file first, so a refusal then shows the running hub is
    // found some other way than by that file.
    for (bool socketGone : {false, true}) {
        SCOPED_TRACE(socketGone);
        if (socketGone) {
            ASSERT_TRUE(QFile::remove(socketPath()));
        }
        QString said;
        EXPECT_EQ(zolhub({QStringLiteral("serve"), QStringLiteral("--config"), hub.configFile}, &said), 2);
        EXPECT_TRUE(said.contains(QStringLiteral("already running"))) << said.toStdString();
        EXPECT_EQ(zoltest::readFile(state), keys);
    }

    hub.stop();
    const QString out = QString::fromUtf8(hub.allOutput());
    // However many links were refused over both rounds, the hub says so exactly once.
    EXPECT_EQ(out.count(QStringLiteral("link(s) refused")), 1) << out.toStdString();
    // The message gives the system's text for EMFILE together with the limit of 64.
    EXPECT_TRUE(out.contains(qt_error_string(EMFILE) + QStringLiteral(" (the limit is 64)"))) << out.toStdString();
}

// A peer that zolhub refuses for want of descriptors and that goes on
// sending as fast as it can, from a thread of its own and without a pause:
// zolhub reads a bounded share of what each of its links sent, closes it,
// and answers the links it serves meanwhile.
TEST(ZolhubTest, ARefusedPeerThatGoesOnSendingHoldsUpNoLinkItServes)
{
    Hub hub;
    if (const std::string why = runShortOfDescriptors(hub); !why.empty())
        GTEST_SKIP() << why;
    ASSERT_TRUE(hub.start()) << hub.allOutput().toStdString();

    // Taken while descriptors are free.
    RawLink served;
    int answers = 0;
    served.onReply = [&] { ++answers; };
    served.call(QStringLiteral("control"), QStringLiteral("admitted"), {0});
    ASSERT_TRUE(runUntil([&] { return answers == 1; }));
    // Links that take every descriptor left and stay open; those past that
    // are refused, and so is every link after them.
    std::vector<std::unique_ptr<QLocalSocket>> links;
    // 100 links are more than the 64 descriptors, so they use up what is left and the rest are
    // refused.
    for (int i = 0; i < 100; ++i) {
        links.push_back(std::make_unique<QLocalSocket>());
        links.back()->connectToServer(socketPath());
        ASSERT_TRUE(links.back()->waitForConnected(5000)) << i;
    }
    ASSERT_TRUE(runUntil([&] {
        return std::any_of(links.begin(), links.end(),
                           [](const auto& l) { return l->state() == QLocalSocket::UnconnectedState; });
    }));

    // The peer: it sends from the moment it is connected, from several
    // threads at once, and as soon as a link of its is closed it opens the
    // next one.
    struct Flood {
        // Set by the destructor; every sending loop and the thread's outer loop check it.
        std::atomic<bool> stop{false};
        // The send buffer size the kernel reports for the latest link.
        std::atomic<int> buffer{0};
        // The most bytes seen on one link, updated from all three sending threads.
        std::atomic<qint64> mostOnOneLink{0};
        std::atomic<int> cutOff{0};  // links whose sending failed: zolhub closed them
        // errno from a failed connect. The thread stops on it, and the test reports it by name.
        std::atomic<int> connectError{0};
        std::thread thread;
        // Stopping and joining here keeps the thread from outliving flood when an ASSERT leaves
        // the test early.
        ~Flood()
        {
            stop = true;
            if (thread.joinable())
                thread.join();
        }
        void run(const QByteArray& path)
        {
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
            while (!stop) {
                // A new socket for each pass, so each link the hub closes is followed by the next.
                const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                // The largest buffer it may have: were its threads ever to
                // wait for a processor, zolhub would take the longest to empty it.
                int size = 64 << 20;
                if (::setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &size, sizeof size) != 0)
                    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
                socklen_t length = sizeof size;
                ::getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, &length);
                buffer = size;
                // A failed connect ends the whole thread. The error is left for the main thread to
                // report.
                if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
                    connectError = errno;
                    ::close(fd);
                    return;
                }
                // Shared by the three threads sending on this one link.
                std::atomic<qint64> sent{0};
                std::atomic<bool> failed{false};
                auto send = [&] {
                    const std::vector<char> chunk(32 * 1024, 'x');
                    while (!stop && !failed) {
                        // MSG_DONTWAIT keeps each send from blocking, so the threads keep offering
                        // data. MSG_NOSIGNAL turns a closed link into an error return instead of
                        // SIGPIPE, which would end the test.
                        const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
                        if (n > 0)
                            sent += n;
                        else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                            failed = true;
                        if (sent > mostOnOneLink)
                            mostOnOneLink = qint64(sent);
                    }
                };
                // Three threads send on the same socket: these two and the current one.
                std::thread second(send), third(send);
                send();
                second.join();
                third.join();
                // A link counts as cut off only when sending on it failed, not when stop ended it.
                cutOff += failed ? 1 : 0;
                ::close(fd);
            }
        }
    } flood;
    // The path is encoded once and moved into the thread, so the thread reads nothing from the
    // test's own objects except flood.
    flood.thread = std::thread([&flood, path = QFile::encodeName(socketPath())] { flood.run(path); });
    // Either more than its buffer holds went through one link, which zolhub
    // reads then, or zolhub has closed many of them after reading its share.
    ASSERT_TRUE(runUntil([&] {
        // For example, with a 1 MiB buffer, 2 MiB and one byte on one link count as the hub
        // reading. So does having closed 20 links, or a connect error, which the next assertion
        // turns into a failure.
        return flood.connectError != 0 || flood.cutOff >= 20 ||
               (flood.buffer > 0 && flood.mostOnOneLink > flood.buffer + (1 << 20));
    }));
    ASSERT_EQ(flood.connectError, 0) << qt_error_string(flood.connectError).toStdString();
    // Calls 2 to 6 must each be answered while the flood goes on, proving the served link is not
    // held up.
    for (int call = 2; call <= 6; ++call) {
        served.call(QStringLiteral("control"), QStringLiteral("admitted"), {0});
        ASSERT_TRUE(runUntil([&] { return answers == call; }))
            << "call " << call << ": " << flood.mostOnOneLink << " bytes on one link, " << flood.cutOff
            << " links closed";
    }
    // At least one flood link must have been closed by the hub.
    EXPECT_GE(flood.cutOff, 1);
    EXPECT_EQ(served.socket.state(), QLocalSocket::ConnectedState);
}

TEST(ZolhubTest, AConfigurationOrStoreThatIsNoPlainFileOfBoundedSizeIsRefusedByName)
{
    const QString fifo = zoltest::tempRoot() + QStringLiteral("/fifo.json");
    ASSERT_TRUE(zoltest::makeFifo(fifo));
    // Past the bound without taking the room: a sparse file.
    const QString huge = zoltest::writeFile(zoltest::tempRoot() + QStringLiteral("/huge.json"), {});
    // resize makes the file kMaxConfigBytes + 1 bytes long without writing its contents.
    ASSERT_TRUE(QFile(huge).resize(kMaxConfigBytes + 1));
    // A store that is whole and well formed, only too large to be read.
    QByteArray store = R"({"entries":[{"UserID":"USER01","Key":"KEPT"}]})";
    // The spaces alone fill the bound, so the JSON before them pushes the whole file past it while
    // it stays valid JSON.
    store += QByteArray(HubCore::kMaxSettingsBytes, ' ');
    const QString largeStore = zoltest::writeFile(zoltest::tempRoot() + QStringLiteral("/store.json"), store);

    const QString notPlain = QStringLiteral("it is not a plain file");
    const struct {
        QString file;
        QString reason;
    } configs[] = {{QStringLiteral("/dev/zero"), notPlain},
                   {fifo, notPlain},
                   {huge, QStringLiteral("it is larger than %1 bytes").arg(kMaxConfigBytes)}},
      stores[] = {{QStringLiteral("/dev/zero"), notPlain},
                  {fifo, notPlain},
                  {largeStore, QStringLiteral("it is larger than %1 bytes").arg(HubCore::kMaxSettingsBytes)}};
    for (const auto& c : configs) {
        SCOPED_TRACE(c.file.toStdString());
        QString said;
        // Every unusable configuration ends with 2, and the reason names the file.
        EXPECT_EQ(zolhub({QStringLiteral("serve"), QStringLiteral("--config"), c.file, QStringLiteral("--socket"),
                          socketPath()},
                         &said),
                  2);
        EXPECT_TRUE(said.contains(QStringLiteral("cannot read the configuration %1: %2").arg(c.file, c.reason)))
            << said.toStdString();
    }
    for (const auto& c : stores) {
        SCOPED_TRACE(c.file.toStdString());
        QJsonObject config = DemoConfig();
        config.insert(QStringLiteral("settingsFile"), c.file);
        Hub hub(config);
        // With an unusable store, the hub does not start, and its output names the store and the
        // reason.
        EXPECT_FALSE(hub.start());
        EXPECT_TRUE(QString::fromUtf8(hub.allOutput())
                        .contains(QStringLiteral("cannot read the settings store %1: %2").arg(c.file, c.reason)))
            << hub.allOutput().left(2000).toStdString();
    }
    // The refused store was neither rewritten nor cut short.
    EXPECT_EQ(zoltest::readFile(largeStore), store);
}

TEST(ZolhubTest, SetKeepsTheConfigurationsRulesAndSaysWhichItBreaks)
{
    QJsonObject config = DemoConfig();
    QJsonArray sessions = config.value(QStringLiteral("sessions")).toArray();
    // The second session copies the first, with its own identifier and instance 2, so the repeat
    // rules have something to clash with.
    QJsonObject second = sessions.first().toObject();
    second.insert(QStringLiteral("strSessionID"), QStringLiteral("SECOND"));
    second.insert(QStringLiteral("lngHUBInstanceID"), 2);
    sessions.append(second);
    config.insert(QStringLiteral("sessions"), sessions);
    Hub hub(config);
    ASSERT_TRUE(hub.start()) << hub.allOutput().toStdString();
    const QString state = StateFilePath(socketPath());
    const QByteArray before = zoltest::readFile(state);

    const struct {
        QStringList args;
        QString says;
    } refused[] = {
        {{QStringLiteral("lngHUBInstanceID"), QStringLiteral("0")}, QStringLiteral("\"lngHUBInstanceID\" must be 1 to 100")},
        {{QStringLiteral("--instance"), QStringLiteral("1"), QStringLiteral("lngHUBInstanceID"), QStringLiteral("101")},
         QStringLiteral("\"lngHUBInstanceID\" must be 1 to 100")},
        {{QStringLiteral("--instance"), QStringLiteral("1"), QStringLiteral("strSessionID"), QString(40, QLatin1Char('S'))},
         QStringLiteral("\"strSessionID\" must hold 1 to 34 characters")},
        {{QStringLiteral("--instance"), QStringLiteral("2"), QStringLiteral("lngHUBInstanceID"), QStringLiteral("1")},
         QStringLiteral("session 2 repeats lngHUBInstanceID 1")},
        {{QStringLiteral("--instance"), QStringLiteral("2"), QStringLiteral("strSessionID"), kSid},
         QStringLiteral("session 2 repeats the identifier of an earlier session")},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.args.join(QLatin1Char(' ')).toStdString());
        QString said;
        EXPECT_EQ(zolhub(QStringList{QStringLiteral("set")} + r.args, &said), 2);
        // The value's name is the second-to-last argument. For example, in --instance 1
        // lngHUBInstanceID 101 that is lngHUBInstanceID.
        EXPECT_TRUE(said.contains(r.args.at(r.args.size() - 2) + QStringLiteral(" was left as it was: ") + r.says))
            << said.toStdString();
    }
    // No refused set may have touched the state file, and the admitted client still sees instance
    // 1 and kSid.
    EXPECT_EQ(zoltest::readFile(state), before);
    Client c;
    EXPECT_EQ(c.msg->Get(QStringLiteral("lngHUBInstanceID")).toInt(), 1);
    EXPECT_EQ(c.msg->Get(QStringLiteral("strSessionID")).toString(), kSid);

    // What the rules allow is still taken.
    EXPECT_EQ(zolhub({QStringLiteral("set"), QStringLiteral("--instance"), QStringLiteral("2"),
                      QStringLiteral("lngHUBInstanceID"), QStringLiteral("3")}),
              0);
    // The check expects a space after the colon in the state file.
    EXPECT_TRUE(zoltest::readFile(state).contains("\"lngHUBInstanceID\": 3"));
}

TEST(ZolhubTest, ASocketPathTooLongIsSaidSoWithItsLimit)
{
    // 120 characters in one folder name make the path longer than a local socket's path may be.
    const QString path = zoltest::tempRoot() + QLatin1Char('/') + QString(120, QLatin1Char('d')) + QStringLiteral("/hub.sock");
    // The message gives the path, its length in encoded bytes and the platform's maximum.
    const QString says = QStringLiteral("the socket path %1 is too long: %2 bytes, where a local socket's path may have "
                                        "at most %3")
                             .arg(path)
                             .arg(QFile::encodeName(path).size())
                             .arg(MaxSocketPathBytes());
    // This Hub is never started; only its configuration file is used.
    Hub hub;  // for its configuration
    for (const QStringList& command :
         {QStringList{QStringLiteral("serve"), QStringLiteral("--config"), hub.configFile},
          QStringList{QStringLiteral("send"), QStringLiteral("LOCKAPP")}}) {
        SCOPED_TRACE(command.first().toStdString());
        QString said;
        // --socket is placed right after the command name, ahead of the command's own arguments,
        // and both commands must end with 2.
        EXPECT_EQ(zolhub(QStringList{command.first(), QStringLiteral("--socket"), path} + command.mid(1), &said), 2);
        EXPECT_TRUE(said.contains(says)) << said.toStdString();
    }
}

TEST(ZolhubTest, ABoundOnUnreadBytesThatIsNoNumberOrTooSmallIsRefused)
{
    Hub hub;  // for its configuration
    const QString says = QStringLiteral("--max-unread must be a number of bytes of at least 2097152");
    // The four values are: not a number, a negative number, one byte under 2097152 (2 MiB), and a
    // number too large for 64 bits, since 2^63 is about 9.2 * 10^18.
    for (const QString& bound : {QStringLiteral("many"), QStringLiteral("-1"), QStringLiteral("2097151"),
                                 QStringLiteral("99999999999999999999")}) {
        SCOPED_TRACE(bound.toStdString());
        QString said;
        EXPECT_EQ(zolhub({QStringLiteral("serve"), QStringLiteral("--config"), hub.configFile,
                          QStringLiteral("--max-unread"), bound},
                         &said),
                  2);
        EXPECT_TRUE(said.contains(says)) << said.toStdString();
        // A refused bound leaves no socket file behind.
        EXPECT_FALSE(QFile::exists(socketPath()));
    }
    // Exactly 2097152 is accepted, and the hub starts.
    ASSERT_TRUE(hub.start(QStringLiteral("serve"), {QStringLiteral("--max-unread"), QStringLiteral("2097152")}))
        << hub.allOutput().toStdString();
}
