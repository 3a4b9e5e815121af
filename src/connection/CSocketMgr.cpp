#include "connection/CSocketMgr.h"

#include <QCoreApplication>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <utility>

#include "connection/ConsoleLink.h"
#include "connection/ReplyBounds.h"
#include "platform/kernel/KernelApp.h"
#include "runtime/Runtime.h"
#include "platform/os/Seams.h"
#include "session/ZOLClass.h"
#include "shell/DevLib.h"
#include "session/MStringSortRoutines.h"
#include "shell/frmSplash.h"
#include "shell/frmStatus.h"
#include "shell/libMain.h"
#include "shell/modZOLEXERequired.h"
#include "zivevizu/Trace.h"

using connection::console;
namespace bounds = connection::bounds;
using modZiveVizu::Args;
using modZiveVizu::ignoring;
using modZiveVizu::Traced;
using zol::udtMessageHeader;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Records listed past the end of a data reply's text. The header's count is
// outside input: without a bound a wrong count would list empty records for
// hours.
constexpr qint64 kRecordsPastText = 1000;

// The call trace keeps the argument text of every procedure it is in: a
// reply's text goes in as long as a result line may be, with the count of
// what was left out, so that a reply of many megabytes is not held three
// times over for as long as the trace lasts.
QString replyArgs(const udtMessageHeader&, const QString& strInfo)
{
    const qsizetype over = strInfo.size() - bounds::MaxLineChars;
    return Args()
        .object("MH", QStringLiteral("ZOLSocketManage.udtMessageHeader"))
        .add("strInfo", over <= 0 ? strInfo
                                  : strInfo.left(bounds::MaxLineChars) +
                                        QStringLiteral(" ... (%1 more characters left out)").arg(over));
}

// Reply codes compare as whole numbers ("01" equals "1"); a code that is not
// a number raises.
int replyCode(const QString& text)
{
    return vb::CLng(QVariant(text));
}

// The number a header text begins with, as a whole count (halves to even);
// 0 when there is none or it is negative, and never above cap.
qint64 leadingCount(const QString& text, qint64 cap)
{
    double v = 0;
    if (!ignoring([&] { v = vb::Val(text); }) || !(v > 0))
        return 0;
    if (v >= static_cast<double>(cap))
        return cap;
    return static_cast<qint64>(std::nearbyint(v));
}

using libMain::statusLine;

void splash(const QString& caption, int percent)
{
    ignoring([&] {
        zol::Forms::Get<frmSplash>().SetSplash(libMain::gProgramName, caption, percent, 0, false, 0, QString(),
                                               false);
    });
}

// The quiet rule: while "Additional GL Connects" shows 1 or more, the
// handshake shows no status lines and no splash. Read afresh for each step;
// a test that fails lets the step run.
bool shown()
{
    bool quiet = false;
    ignoring([&] { quiet = vb::Val(console().GLConnects()) >= 1; });
    return !quiet;
}

// Runs each statement in turn, dropping its error: the next one runs anyway.
void each(std::initializer_list<std::function<void()>> statements)
{
    for (const auto& s : statements)
        ignoring(s);
}

// The session values are read from the session object at the moment of use.
using libMain::session;

double clockMs()
{
    return zol::TheClock().Timer() * 1000.0;
}

// Milliseconds since a time of day; across midnight a day is added.
double elapsedMs(double startMs)
{
    const double d = clockMs() - startMs;
    return d < 0 ? d + 86400000.0 : d;
}

}  // namespace

// ---- Object, properties, opening ----------------------------------------------------

CSocketMgr::CSocketMgr(ServerModule module) : m_flavour(FactsOf(module))
{
    // Every module of the common source traces and reports under
    // "CSocketMgr", so such a report does not tell which module's object
    // failed.
    Traced t(source(), QStringLiteral("Sub Class_Initialize"));
    t.step(1, [&] {
        mSockets = zol::CreateSocketManager();
        if (!mSockets)
            vb::Raise(vb::ErrCantCreateObject);
        // The events of this instance reach this object alone.
        connect(mSockets.get(), &zol::ZOLSocketManager::ProcessCmd, this,
                [this](const udtMessageHeader& MH, const QString& strInfo) { mSockets_ProcessCmd(MH, strInfo); });
        // A module without an error-event handler (HR01) still hears of an
        // open that failed.
        connect(mSockets.get(), &zol::ZOLSocketManager::ErrorInfo, this, [this](qint32 n, const QString& text) {
            if (m_flavour.tracesErrorInfo)
                mSockets_ErrorInfo(n, text);
            OpenFailed(n, text);
        });
    });
}

CSocketMgr::~CSocketMgr()
{
    // Once the application object is gone (the end of the process) the
    // trace is gone too: release quietly.
    if (!QCoreApplication::instance()) {
        mSockets.reset();
        return;
    }
    try {
        Traced t(source(), QStringLiteral("Sub Class_Terminate"));
        // Release does not close the connection: the console closes it first
        // when it should be closed.
        t.step(1, [&] { mSockets.reset(); });
    } catch (...) {
        // A destructor raises nothing; the end of the program ends it anyway.
    }
}

zol::ZOLSocketManager* CSocketMgr::SocketMgr()
{
    Traced t(source(), QStringLiteral("Property (Get) SocketMgr"));
    return mSockets.get();
}

zol::ZOLSocketManager& CSocketMgr::sockets()
{
    zol::ZOLSocketManager* m = SocketMgr();
    if (!m)
        vb::Raise(vb::ErrObjectNotSet);
    return *m;
}

void CSocketMgr::Handle(qint32 plngHandle)
{
    Traced t(source(), QStringLiteral("Property (Let) Handle"), [&] { return Args().add("plngHandle", plngHandle); });
    m_handle = plngHandle;
}

qint32 CSocketMgr::Handle()
{
    Traced t(source(), QStringLiteral("Property (Get) Handle"));
    return m_handle;
}

QString CSocketMgr::server()
{
    Traced t(source(), QStringLiteral("Property (Get) server"));
    return m_server;
}

void CSocketMgr::server(const QString& pstrServer)
{
    Traced t(source(), QStringLiteral("Property (Let) server"), [&] { return Args().add("pstrServer", pstrServer); });
    m_server = pstrServer;
}

QString CSocketMgr::port()
{
    Traced t(source(), QStringLiteral("Property (Get) port"));
    return m_port;
}

void CSocketMgr::port(const QString& pstrPort)
{
    Traced t(source(), QStringLiteral("Property (Let) port"), [&] { return Args().add("pstrPort", pstrPort); });
    m_port = pstrPort;
}

void CSocketMgr::MakeConnection()
{
    Traced t(source(), QStringLiteral("Function MakeConnection"));
    const QString source = QString::fromLatin1(m_flavour.connectErrorSource);
    // Only the empty text is missing: blanks go on to the socket manager.
    if (!t.step(1, [&] {
            if (m_server.isEmpty())
                vb::Raise(vb::ErrServerNotSpecified, source, QStringLiteral("Server not specified."));
        }))
        return;
    if (!t.step(2, [&] {
            if (m_port.isEmpty())
                vb::Raise(vb::ErrPortNotSpecified, source, QStringLiteral("Port not specified."));
        }))
        return;
    if (!t.step(3, [&] { m_handle = sockets().OpenConnection(m_server, m_port); }))
        return;
    m_handshakeUnderWay = true;
    t.step(4, [&] { sockets().AddConnection(QString::number(m_handle), m_server, m_port); });
}

void CSocketMgr::mSockets_ErrorInfo(qint32 lngErrorNum, const QString& strErrorInformation)
{
    // The component's report reaches the call trace and nothing else.
    Traced t(source(), QStringLiteral("Sub mSockets_ErrorInfo"), [&] {
        return Args().add("lngErrorNum", lngErrorNum).add("strErrorInformation", strErrorInformation);
    });
}

void CSocketMgr::OpenFailed(qint32 lngErrorNum, const QString& strErrorInformation)
{
    // The open returns before the server answers, so a refusal, a connect
    // past its limit, and a server that ends the connection before the
    // handshake is through (it closes, sends a frame past the cap or bytes
    // that are no frame) come here: no reply can complete the handshake
    // after that. On a connection the console awaits, the user learns of it
    // at once, as the open's own error with its text; the stress test's
    // extra connections just stay not ready, or a burst against a closed
    // port would bring one trapped error per connection. Once the
    // handshake is through, whoever waits on the connection sees its end.
    if (!std::exchange(m_handshakeUnderWay, false) || m_stress.ConnectionNumber > 0)
        return;
    Traced t(source(), QStringLiteral("Function MakeConnection"));
    t.step(3, [&] { vb::Raise(lngErrorNum, QStringLiteral("ZOLSocketManager.OpenConnection"), strErrorInformation); });
}

bool CSocketMgr::ConnectionEnded()
{
    return mSockets && m_handle != 0 && mSockets->Ended(m_handle);
}

QString CSocketMgr::ConnectionEndText()
{
    return mSockets ? mSockets->EndText(m_handle) : QString();
}

// ---- Reply intake and dispatch --------------------------------------------------------

void CSocketMgr::mSockets_ProcessCmd(const udtMessageHeader& MH, const QString& strInfo)
{
    // The console may drop this object from an event that runs while the
    // reply is handled; it ends when the handling is over.
    const std::shared_ptr<CSocketMgr> keepAlive = weak_from_this().lock();
    Traced t(source(), QStringLiteral("Sub mSockets_ProcessCmd"), [&] { return replyArgs(MH, strInfo); });
    // A reply for this object while it still handles the previous one is
    // dropped, and not acknowledged.
    if (booBusy)
        return;
    booBusy = true;
    Process_Command(MH, strInfo);
    booBusy = false;
    t.step(1, [&] { sockets().CommandDone(true); });
}

void CSocketMgr::Process_Command(const udtMessageHeader& MH, const QString& strInfo)
{
    Traced t(source(), QStringLiteral("Sub Process_Command"), [&] { return replyArgs(MH, strInfo); });
    // From here every error is dropped, and handling goes on with the next
    // step: a bad reply never stops the ones after it.
    ignoring([&] {
        zol::KernelApp().Assertions.Assert(MH.strCmd.size() == 2, QStringLiteral("Len(MH.strCmd) = 2"),
                                           DevLib::SourceName(QStringLiteral("modSocketRoutines"),
                                                              QStringLiteral("ProcessSocketMsg")));
    });
    ignoring([&] {
        statusLine(QStringLiteral("ProcessSocketMsg cmd:") + MH.strCmd + QStringLiteral("<opt>") + MH.strOpt +
                   QStringLiteral("<st>") + MH.strStatus + QStringLiteral("<info>") + strInfo);
    });

    // A code that will not convert skips the dispatch.
    int command = 0;
    if (!ignoring([&] { command = replyCode(MH.strCmd); }))
        return;
    if (command == 1) {
        int option = 0;
        if (!ignoring([&] { option = replyCode(MH.strOpt); }) || option != 1)
            return;
        int status = 0;
        if (!ignoring([&] { status = replyCode(MH.strStatus); }))
            return;
        switch (status) {
        case 0: ReadyReply(strInfo); break;
        case 1: ConnectedReply(strInfo); break;
        case 2:
        case 3: Refusal(strInfo); break;
        default: break;
        }
    } else if (command == 2 && m_flavour.stress) {
        StressReply();
    } else {
        ignoring([&] { RetrieveServerInfo(MH, strInfo); });
    }
}

namespace {
// "ConnectGL01X idx>3< 1st resp time>0012345.6780<dif>00000.1230"
QString stressTimeLine(qint32 number, const char* which, double startMs, double elapsedMs)
{
    return QStringLiteral("ConnectGL01X idx>") + QString::number(number) + QLatin1String(which) +
           vb::Format(startMs / 1000.0, QStringLiteral("0000000.0000")) + QStringLiteral("<dif>") +
           vb::Format(elapsedMs / 1000.0, QStringLiteral("00000.0000"));
}
}  // namespace

void CSocketMgr::ReadyReply(const QString& strInfo)
{
    auto& s = m_stress;
    if (m_flavour.stress) {
        ignoring([&] { s.ConnectTimeResponded = elapsedMs(s.ConnectTimeStart); });
        if (s.ConnectionNumber > 0)
            ignoring([&] {
                console().AddResultMessage(
                    stressTimeLine(s.ConnectionNumber, "< 1st resp time>", s.ConnectTimeStart, s.ConnectTimeResponded));
            });
    }
    if (shown())
        ignoring([] { statusLine(QStringLiteral("Ready Received from Server")); });
    if (shown())
        splash(QStringLiteral("Ready Received from Server"), 60);

    ignoring([&] { DevLib::SERVER_VERSION = vb::CStr(vb::Val(vb::Left(strInfo, 4))); });
    ignoring([&] { DevLib::SERVER_INFO = vb::Mid(strInfo, 5, 47); });

    if (m_flavour.validation == ModuleFacts::Validation::None) {
        // Nothing to validate: this reply completes the handshake for a
        // caller that waits for it.
        DevLib::booReceivedReady = true;
    } else {
        SendValidation();
        if (shown())
            splash(QStringLiteral("Validating Session with Server"), 70);
    }
    ignoring([&] {
        console().AddResultMessage(QStringLiteral("Server Status01 time>") +
                                   vb::Format(zol::TheClock().Now(), QStringLiteral("hhMMss")) +
                                   QStringLiteral("<>") + strInfo);
    });
}

void CSocketMgr::SendValidation()
{
    // The client information record reads the task fields back from the
    // socket manager, so they are set first.
    const QString suffix = QString::fromLatin1(m_flavour.sessionSuffix);
    const bool withUser = m_flavour.validation == ModuleFacts::Validation::SessionAndUser;
    each({
        [&] { sockets().Task_App(console().ServerCommand(0)); },
        [&] { sockets().Task_Module(console().ServerCommand(1)); },
        [&] { sockets().Task_Task(console().ServerCommand(2)); },
        [&] { sockets().cmd(QStringLiteral("01")); },
        [&] { sockets().OptionIn(QStringLiteral("01")); },
        [&] { sockets().status(QStringLiteral("00")); },
        [&] { sockets().Encrypt(QStringLiteral("N")); },
        [&] {
            ZOLClass& s = session();
            // Joined without separators: an empty value only shortens the text.
            sockets().Message(s.strSessionID() + suffix +
                              (withUser ? s.strUserDiNo() + s.strServerUserName() : QString()));
        },
        [&] {
            zol::ZOLSocketManager& m = sockets();
            m.Message(MStringSortRoutines::BuildClientInfo(m.Message(), libMain::gSessionClient.get(), &m,
                                                           QStringLiteral("ZOL Server Test")));
        },
        [&] {
            zol::ZOLSocketManager& m = sockets();
            m.Send_To_Server(QString::number(Handle()));
        },
    });
}

void CSocketMgr::ConnectedReply(const QString& strInfo)
{
    auto& s = m_stress;
    if (m_flavour.stress) {
        ignoring([&] { s.ConnectTimeEnd = elapsedMs(s.ConnectTimeStart); });
        if (s.ConnectionNumber > 0)
            ignoring([&] {
                console().AddResultMessage(
                    stressTimeLine(s.ConnectionNumber, "< 2nd resp time>", s.ConnectTimeStart, s.ConnectTimeEnd));
            });
    }
    if (shown())
        splash(QStringLiteral("Connected to Server ... Setting Keys and Sentinels"), 75);
    ignoring([&] {
        zol::ZOLSocketManager& m = sockets();
        const QString key1 = session().strKeyString1();
        const QString key2 = session().strKeyString2();
        m.SetKeys(key1, key2);
    });
    ignoring([&] {
        zol::ZOLSocketManager& m = sockets();
        const QString handle = QString::number(Handle());
        const QString begin = session().strBeginSentinel();
        const QString end = session().strEndSentinel();
        m.SetSentinels(handle, begin, end);
    });
    if (shown())
        ignoring([&] { statusLine(strInfo); });
    if (shown())
        splash(QStringLiteral("Connected to Server .."), 100);
    if (shown())
        splash(QStringLiteral("Connected to Server .."), -1);

    m_handshakeUnderWay = false;
    SetConnected(m_flavour.id, true);
    DevLib::booReceivedReady = true;
    if (m_flavour.stress) {
        s.ReceivedReady = true;
        ignoring([&] { console().ConnectSucceed(s.ConnectionNumber); });
    }
    libMain::booCanExecute = true;
}

void CSocketMgr::Refusal(const QString& strInfo)
{
    ignoring([&] { zol::MsgBox(strInfo, zol::vbOKOnly); });
    ignoring([&] { statusLine(strInfo); });
    // At once: no close-down, nothing saved.
    zol::EndProgram(0);
}

void CSocketMgr::StressReply()
{
    ignoring([&] { console().RequestProcessed(m_stress.ConnectionNumber); });
    m_stress.ProcessingCMD = false;
}

// ---- Result lines -----------------------------------------------------------------------

void CSocketMgr::RetrieveServerInfo(const udtMessageHeader& MH, const QString& strInfo)
{
    Traced t(source(), QStringLiteral("Sub RetrieveServerInfo"), [&] { return replyArgs(MH, strInfo); });
    auto line = [](const QString& text) { console().AddResultMessage(text); };

    // "&Lines to Output" is typed by the user: a text that is not a whole
    // number lists every record, as a blank field does.
    long limit = 0;
    if (!t.step(1, [&] {
            const QString typed = console().ServerCommand(11);
            if (modZOLEXERequired::IsBlank(typed) || ignoring([&] { limit = vb::CLng(QVariant(typed)); }))
                return;
            limit = 0;
            statusLine(QStringLiteral("Lines to Output >") + typed +
                       QStringLiteral("< is not a whole number: every record is listed"));
        }))
        return;

    // A status that is not a number is bad input from the server: nothing
    // is written for it.
    int status = 0;
    if (!ignoring([&] { status = replyCode(MH.strStatus); }))
        return;
    const QString& st = MH.strStatus;
    const QString prefix = QStringLiteral("Server Status: ") + st;

    switch (status) {
    case 0: {
        const QString end = m_flavour.status00CrLf ? kCrLf : QString();
        const QString responseEnd = m_flavour.response00CrLf ? kCrLf : QString();
        if (!t.step(10, [&] { line(prefix + end); }))
            return;
        if (!t.step(11, [&] { line(QStringLiteral("Server Response: ") + strInfo + responseEnd); }))
            return;
        libMain::booResultsDone = true;
        break;
    }
    case 1:
        if (!t.step(20, [&] { console().SetSaveRawDataEnabled(true); }))
            return;
        libMain::booResultsDone = false;
        t.step(21, [&] {
            line(prefix + QStringLiteral(" - start retrieving data") + (m_flavour.status01CrLf ? kCrLf : QString()));
        });
        break;
    case 2:
        if (!t.step(30, [&] {
                line(prefix + QStringLiteral(" - retrieving data, Record Size: ") + MH.strRecSize +
                     QStringLiteral(", Num of Rec: ") + MH.strNumRecs);
            }))
            return;
        ListRecords(t, MH, strInfo, limit);
        break;
    case 3:
        if (!t.step(40, [&] { line(prefix + QStringLiteral(" ->") + strInfo + QStringLiteral("<")); }))
            return;
        libMain::booResultsDone = true;
        break;
    case 4:
        if (!t.step(50, [&] { console().SetSaveRawDataEnabled(false); }))
            return;
        if (!t.step(51, [&] { line(prefix + QStringLiteral(" - error: ") + strInfo); }))
            return;
        libMain::booResultsDone = true;
        break;
    case 6: {
        if (m_flavour.status06 == ModuleFacts::Status06::Ignore)
            break;  // as status 05: the wait goes on
        bool untilDone = false;
        if (m_flavour.status06 == ModuleFacts::Status06::Resend &&
            !t.step(60, [&] { untilDone = console().opt06UntilDone(); }))
            return;
        if (untilDone) {
            bool show = false;
            if (!t.step(61, [&] { show = console().zcbShow06() == 1; }))
                return;
            if (show && !t.step(62, [&] { line(prefix + QStringLiteral(" - ") + strInfo); }))
                return;
            QCoreApplication::processEvents();
            // The rest comes on the connection that carried this reply.
            // Record size and count keep what the last send set.
            int n = 63;
            for (const auto& statement : std::initializer_list<std::function<void()>>{
                     [&] { sockets().Task_App(console().ServerCommand(0)); },
                     [&] { sockets().Task_Module(console().ServerCommand(1)); },
                     [&] { sockets().Task_Task(console().ServerCommand(2)); },
                     [&] { sockets().Database(console().ServerCommand(3)); },
                     [&] { sockets().RecName(console().ServerCommand(4)); },
                     [&] { sockets().cmd(console().ServerCommand(5)); },
                     [&] { sockets().OptionIn(console().ServerCommand(6)); },
                     [&] { sockets().status(QStringLiteral("06")); },
                     [&] { sockets().Encrypt(QStringLiteral("Y")); },
                     [&] { sockets().Message(QStringLiteral("Continue")); },
                     [&] {
                         zol::ZOLSocketManager& m = sockets();
                         m.Send_To_Server(QString::number(Handle()));
                     },
                 }) {
                if (!t.step(n++, statement))
                    return;
            }
        } else if (!t.step(80, [&] { line(prefix + QStringLiteral(" - ") + strInfo); })) {
            return;
        }
        libMain::booResultsDone = true;
        break;
    }
    default: break;  // 5 and any other number: nothing
    }
}

void CSocketMgr::ListRecords(Traced& t, const udtMessageHeader& MH, const QString& strInfo, long limit)
{
    // count records of size characters each, back to back. The loop stops
    // after the records the text holds and 1,000 more (those are empty), so
    // a wrong count cannot list empty records without end; and within what
    // one reply may cost the window (ReplyBounds.h).
    const qint64 size = leadingCount(MH.strRecSize, std::numeric_limits<qint32>::max());
    const qint64 count = leadingCount(MH.strNumRecs, qint64(1) << 52);
    const qint64 length = strInfo.size();
    const qint64 held = size > 0 ? (length + size - 1) / size : 0;
    const qint64 byText = std::min(count, held + kRecordsPastText);
    const qint64 recordLength = std::max<qint64>(size - m_flavour.recordShortBy, 0);

    const auto addRaw = [&](const QString& line) {
        if (m_flavour.rawAtCaret)
            console().InsertRawResultAtCaret(kCrLf + line);
        else
            console().AppendRawResult(line);
    };
    qint64 listed = 0;
    qint64 chars = 0;
    bool bounded = false;
    for (qint64 i = 1; i <= byText; ++i) {
        const qint64 start = (i - 1) * size;
        const QString record = start < length ? strInfo.mid(start, recordLength) : QString();
        if (i > bounds::MaxRecordsPerReply || chars + record.size() > bounds::MaxRecordCharsPerReply) {
            bounded = true;
            break;
        }
        chars += record.size();
        listed = i;
        if ((limit == 0 || i <= limit) && !t.step(31, [&] {
                console().AddResultMessage(QStringLiteral("Server Response ") + QString::number(i) +
                                           QStringLiteral(">") + record + QStringLiteral("<"));
            }))
            return;
        if (!t.step(32, [&] { addRaw(record); }))
            return;
    }
    if (bounded)
        t.step(34, [&] {
            // The raw data says so too: a file saved from it must not look
            // like the whole reply.
            const QString leftOut =
                QStringLiteral("Records left out: ") + QString::number(count - listed) + QStringLiteral(" of ") +
                QString::number(count) + QStringLiteral(" (a reply lists at most ") +
                QString::number(bounds::MaxRecordsPerReply) + QStringLiteral(" records, ") +
                QString::number(bounds::MaxRecordCharsPerReply) + QStringLiteral(" characters in all)");
            console().AddResultMessage(leftOut);
            addRaw(leftOut);
        });
    else if (count > listed)
        t.step(33, [&] {
            statusLine(QStringLiteral("Data reply of ") + QString::number(count) + QStringLiteral(" records: ") +
                       QString::number(count - listed) +
                       QStringLiteral(" past the end of its text were not listed"));
        });
}

// ---- Members of the family ------------------------------------------------------------------

CSocketGL01::CSocketGL01() : CSocketMgr(ServerModule::GL01) {}
