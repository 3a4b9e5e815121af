#include "AppServer.h"

#include <QDateTime>
#include <cstdio>

#include "platform/runtime/AppError.h"

namespace zas {

using zol::CommandHeader;
using zol::udtMessageHeader;
namespace wire = zol::wire;

namespace {
constexpr int kMaskedValidation = 100;  // the session identifier lies in these characters

bool isSealedLetter(const QString& e)
{
    return e == QLatin1String("Y") || e == QLatin1String("X");
}
}  // namespace

// ---- Log ---------------------------------------------------------------------

Log::Log(const QString& path)
{
    if (path.isEmpty()) {
        m_on = false;
    } else if (path == QLatin1String("-")) {
        m_ok = m_file.open(stderr, QIODevice::WriteOnly);
    } else {
        m_file.setFileName(path);
        m_ok = m_file.open(QIODevice::WriteOnly | QIODevice::Append);
    }
}

void Log::line(const QString& text)
{
    if (!m_on || !m_ok)
        return;
    m_file.write((QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz ")) + text + '\n')
                     .toUtf8());
    m_file.flush();
}

QString Log::escaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u < 0xA0))
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            out += QLatin1Char('\\') + c;
        else
            out += c;
    }
    return out;
}

// ---- AppServer ---------------------------------------------------------------

AppServer::AppServer(StandInConfig config, Script script, Options options, Log& log)
    : m_config(std::move(config)), m_script(std::move(script)), m_options(std::move(options)), m_log(log)
{
}

int AppServer::listen(const ServerEntry& entry, int port, QString& error)
{
    auto* listener = new QTcpServer(this);
    // The stress test connects hundreds of clients in one burst.
    listener->setListenBacklogSize(1024);
    listener->setMaxPendingConnections(1024);
    if (!listener->listen(QHostAddress::LocalHost, quint16(port))) {
        error = QStringLiteral("cannot listen for %1 on 127.0.0.1:%2: %3").arg(entry.name).arg(port)
                    .arg(listener->errorString());
        delete listener;
        return -1;
    }
    connect(listener, &QTcpServer::newConnection, this, [this, listener, entry] {
        while (QTcpSocket* s = listener->nextPendingConnection())
            new Link(*this, entry, s);
    });
    m_log.line(QStringLiteral("%1 listening on 127.0.0.1:%2").arg(entry.name).arg(listener->serverPort()));
    return listener->serverPort();
}

// ---- Link --------------------------------------------------------------------

Link::Link(AppServer& server, const ServerEntry& entry, QTcpSocket* socket)
    : QObject(socket), m_server(server), m_entry(entry), m_socket(socket), m_reader(server.options().maxFrameBytes)
{
    m_id = server.nextConnectionId();
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_delay.setSingleShot(true);
    connect(&m_delay, &QTimer::timeout, this, &Link::flushOut);
    connect(socket, &QTcpSocket::readyRead, this, &Link::onReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        say(QStringLiteral("closed after %1 frames").arg(m_frames));
        m_socket->deleteLater();
    });
    say(QStringLiteral("accepted from %1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort()));

    const CommandHeader none;
    reply(none, QStringLiteral("01"), QStringLiteral("00"), readyText());
    // The SY01 flavour reports the connection as made without a validation;
    // its session is found from the first sealed command.
    if (m_entry.name == QLatin1String("SY01")) {
        m_state = State::Connected;
        reply(none, QStringLiteral("01"), QStringLiteral("01"),
              QStringLiteral("Connected to %1").arg(m_entry.name));
        return;
    }
    m_handshakeLimit.setSingleShot(true);
    connect(&m_handshakeLimit, &QTimer::timeout, this, [this] {
        if (m_state != State::AwaitValidation)
            return;
        say(QStringLiteral("no session validation within %1 ms; closing").arg(m_server.options().handshakeTimeoutMs));
        m_state = State::Closing;
        m_socket->abort();
    });
    m_handshakeLimit.start(m_server.options().handshakeTimeoutMs);
}

void Link::say(const QString& what)
{
    if (m_server.log().on())
        m_server.log().line(QStringLiteral("%1 #%2 %3").arg(m_entry.name).arg(m_id).arg(what));
}

QString Link::readyText() const
{
    // Information block: 1-8 server id, 11-17 version text, 25-29 connection
    // id, 30-47 further information.
    const QString info = QStringLiteral("ZAS%1").arg(m_entry.name).leftJustified(8, QLatin1Char(' '), true) +
                         QStringLiteral("  ") +
                         m_server.options().versionText.leftJustified(7, QLatin1Char(' '), true) +
                         QString(7, QLatin1Char(' ')) +
                         QStringLiteral("%1").arg(m_id % 100000, 5, 10, QLatin1Char('0')) +
                         QStringLiteral("LOOPBACK STAND-IN ");
    return m_server.options().version + info;
}

void Link::onReadyRead()
{
    if (!m_socket)
        return;
    const bool ok = m_reader.feed(m_socket->readAll());
    try {
        while (m_reader.hasFrame() && m_state != State::Closing)
            handle(m_reader.takeFrame());
    } catch (const vb::AppError& e) {
        say(QStringLiteral("cannot answer: %1; closing").arg(e.Description));
        closeAfterSending();
    }
    if (!ok && m_state != State::Closing) {
        say(QStringLiteral("malformed input: %1; closing").arg(m_reader.error()));
        reply(CommandHeader(), QString(), QStringLiteral("04"), QStringLiteral("Malformed frame: ") + m_reader.error());
        closeAfterSending();
    }
}

void Link::handle(const wire::Frame& f)
{
    ++m_frames;
    const CommandHeader h = CommandHeader::fromFields(f.fields);
    if (f.kind != wire::Command) {
        say(QStringLiteral("a reply frame from the client; closing"));
        reply(h, QString(), QStringLiteral("04"), QStringLiteral("Malformed frame: a reply where a command belongs"));
        closeAfterSending();
        return;
    }
    const bool validation = m_state == State::AwaitValidation;
    if (m_server.log().on())
        logReceived(f, h, validation);

    if (validation)
        validate(h);
    else if (sealed(f, h))
        answer(h);

    const int closeAfter = m_server.script().closeAfterFrames;
    if (closeAfter > 0 && m_frames == closeAfter && m_state != State::Closing) {
        say(QStringLiteral("closing after %1 frames as the script says").arg(closeAfter));
        closeAfterSending();
    }
}

void Link::logReceived(const wire::Frame& f, const CommandHeader& h, bool validation)
{
    QString line = QStringLiteral("recv cmd=\"%1\" opt=\"%2\" st=\"%3\" enc=\"%4\" app=\"%5\" mod=\"%6\" task=\"%7\" "
                                  "db=\"%8\" rec=\"%9\"")
                       .arg(Log::escaped(h.cmd), Log::escaped(h.OptionIn), Log::escaped(h.status),
                            Log::escaped(h.Encrypt), Log::escaped(h.Task_App), Log::escaped(h.Task_Module),
                            Log::escaped(h.Task_Task), Log::escaped(h.Database), Log::escaped(h.RecName));
    line += QStringLiteral(" p61=\"%1\" p62=\"%2\" recsize=\"%3\" numrecs=\"%4\" msglen=%5 wrapped=%6 tagged=%7")
                .arg(Log::escaped(h.Param6_1), Log::escaped(h.Param6_2), Log::escaped(h.RecSize),
                     Log::escaped(h.NumRecs))
                .arg(h.Message.size())
                .arg(f.wrapped ? QLatin1String("yes") : QLatin1String("no"),
                     f.tagged ? QLatin1String("yes") : QLatin1String("no"));
    if (validation)
        line += QStringLiteral(" msg=\"%1%2\"")
                    .arg(QString(qMin<qsizetype>(kMaskedValidation, h.Message.size()), QLatin1Char('*')),
                         Log::escaped(h.Message.mid(kMaskedValidation)));
    say(line);
}

void Link::validate(const CommandHeader& h)
{
    QString refusal;
    QString status = QStringLiteral("02");
    int found = -1;
    const QList<SessionSecrets> sessions = m_server.config().resolved(m_server.options().statePath);
    if (h.cmd != QLatin1String("01") || h.OptionIn != QLatin1String("01") || h.status != QLatin1String("00")) {
        refusal = QStringLiteral("Session validation expected (command 01, option 01, status 00)");
    } else if (h.Encrypt != QLatin1String("N")) {
        refusal = QStringLiteral("Session validation must be sent with Encrypt N");
    } else if (h.Message.size() != 500) {
        refusal = QStringLiteral("Session validation message must be 500 characters, not %1").arg(h.Message.size());
    } else {
        for (int i = 0; i < sessions.size(); ++i) {
            const QString id = sessions[i].id.trimmed();
            if (!id.isEmpty() && h.Message.startsWith(id) &&
                (found < 0 || id.size() > sessions[found].id.trimmed().size()))
                found = i;
        }
        if (found < 0)
            refusal = QStringLiteral("Session not recognised");
        else if (!sessions[found].known) {
            refusal = QStringLiteral("The session's keys and sentinels are not available to this server");
            status = QStringLiteral("03");
        }
    }
    if (!refusal.isEmpty()) {
        say(QStringLiteral("validation refused: %1").arg(refusal));
        reply(h, QStringLiteral("01"), status, refusal);
        closeAfterSending();
        return;
    }
    m_session = sessions[found];
    m_state = State::Connected;
    m_handshakeLimit.stop();
    say(QStringLiteral("validation accepted for session %1").arg(found + 1));
    reply(h, QStringLiteral("01"), QStringLiteral("01"),
          QStringLiteral("Connected to %1: session validated").arg(m_entry.name));
}

QString Link::sealFault(const wire::Frame& f, const CommandHeader& h, const SessionSecrets& s) const
{
    if (!f.wrapped)
        return QStringLiteral("Bad sentinels: the frame is not wrapped in the connection's sentinels");
    if (f.beginSentinel != s.beginSentinel || f.endSentinel != s.endSentinel)
        return QStringLiteral("Bad sentinels: the sentinels do not match the session's");
    if (isSealedLetter(h.Encrypt) && !f.tagged)
        return QStringLiteral("Bad tag: a frame marked Encrypt \"%1\" carries no tag").arg(h.Encrypt);
    if (f.tagged && !wire::VerifyTag(f, wire::TagKey(s.key1, s.key2)))
        return QStringLiteral("Bad tag: the tag does not verify");
    return {};
}

bool Link::sealed(const wire::Frame& f, const CommandHeader& h)
{
    QString fault;
    if (m_session) {
        fault = sealFault(f, h, *m_session);
    } else {
        // Not validated (SY01): the first session whose sentinels and keys
        // fit the frame is this connection's from now on.
        const QList<SessionSecrets> sessions = m_server.config().resolved(m_server.options().statePath);
        for (int i = 0; i < sessions.size(); ++i) {
            if (!sessions[i].known)
                continue;
            const QString why = sealFault(f, h, sessions[i]);
            if (why.isEmpty()) {
                m_session = sessions[i];
                say(QStringLiteral("bound to session %1 by its sentinels").arg(i + 1));
                fault.clear();
                break;
            }
            if (fault.isEmpty())
                fault = why;
        }
        if (!m_session && fault.isEmpty())
            fault = QStringLiteral("Bad sentinels: no session's keys and sentinels are known");
    }
    if (!fault.isEmpty()) {
        say(QStringLiteral("refused: %1").arg(fault));
        reply(h, h.cmd, QStringLiteral("04"), fault);
        return false;
    }
    return true;
}

void Link::answer(const CommandHeader& h)
{
    ++m_commands;
    m_bytes += h.Message.size();
    if (h.status == QLatin1String("06") && h.Message == QLatin1String("Continue")) {
        if (m_chain.isEmpty())
            reply(h, h.cmd, QStringLiteral("04"), QStringLiteral("Nothing to continue"));
        else
            run(m_chain.takeFirst(), h);
        return;
    }
    m_chain.clear();
    if (IsUtilityTask(h)) {
        for (const UtilityReply& r : AnswerUtility(h, m_entry.name, m_server.loggingSettings(), m_loadTest))
            reply(h, r.cmd, r.status, r.text, 0, {}, {}, r.recName, r.transCount);
        return;
    }
    const QList<Step>* steps = m_server.script().answer(h);
    if (!steps) {
        reply(h, h.cmd, QStringLiteral("04"),
              QStringLiteral("No scripted answer for command \"%1\"").arg(Log::escaped(h.cmd)));
        return;
    }
    for (const Step& s : *steps)
        run(s, h);
}

void Link::run(const Step& step, const CommandHeader& h)
{
    switch (step.kind) {
    case Step::Reply:
        reply(h, step.cmd.isEmpty() ? h.cmd : step.cmd, step.status, step.text, step.delayMs, step.recSize,
              step.numRecs);
        break;
    case Step::Data: {
        reply(h, h.cmd, QStringLiteral("01"), step.startText, step.delayMs);
        const int per = step.perReply > 0 ? step.perReply : int(qMax<qsizetype>(1, step.records.size()));
        for (qsizetype i = 0; i < step.records.size(); i += per) {
            const QStringList part = step.records.mid(i, per);
            reply(h, h.cmd, QStringLiteral("02"), part.join(QString()), 0, QString::number(step.dataRecSize),
                  QString::number(part.size()));
        }
        reply(h, h.cmd, QStringLiteral("03"), step.closingText);
        break;
    }
    case Step::Stress:
        // A load-test reply: the commands and message bytes counted so far.
        reply(h, QStringLiteral("02"), QStringLiteral("00"), QStringLiteral("Processed"), step.delayMs, h.RecSize,
              h.NumRecs, QStringLiteral("%1").arg(m_bytes, 12, 10, QLatin1Char('0')));
        break;
    case Step::Chain: {
        m_chain = step.chain;
        Step first = m_chain.takeFirst();
        first.delayMs += step.delayMs;
        run(first, h);
        break;
    }
    case Step::Close:
        say(QStringLiteral("closing as the script says"));
        closeAfterSending(step.delayMs);
        break;
    case Step::Silence:
        break;
    }
}

void Link::reply(const CommandHeader& h, const QString& cmd, const QString& status, const QString& text, int delayMs,
                 const QString& recSize, const QString& numRecs, const QString& recName, const QString& transCount)
{
    const QDateTime now = QDateTime::currentDateTime();
    udtMessageHeader r;
    r.strVersion = QStringLiteral("01");
    r.strTaskApp = h.Task_App;
    r.strTaskModule = h.Task_Module;
    r.strTaskTask = h.Task_Task;
    r.strCmd = cmd;
    r.strOpt = h.OptionIn.isEmpty() ? QStringLiteral("01") : h.OptionIn;
    r.strStatus = status;
    r.strEncrypt = QStringLiteral("N");
    r.strDatabase = h.Database;
    r.strParam6_1 = h.Param6_1;
    r.strParam6_2 = h.Param6_2;
    r.strServerID = QStringLiteral("ZAS%1").arg(m_entry.name).left(8);
    r.strConnectionID = QStringLiteral("%1").arg(m_id % 100000, 5, 10, QLatin1Char('0'));
    r.strDate = now.toString(QStringLiteral("yyyyMMdd"));
    r.strTime = now.toString(QStringLiteral("hhmmss"));
    r.strTransCount = transCount.isNull() ? QString::number(m_commands) : transCount;
    r.strMsgLength = QString::number(text.size());
    r.strSequence = QString::number(++m_sent);
    r.strRecSize = recSize;
    r.strNumRecs = numRecs;
    r.strRecName = recName.isNull() ? h.RecName : recName;
    QStringList fields = r.toFields();
    fields.append(text);
    const QByteArray bytes = wire::EncodeFrame(wire::Reply, fields, {}, m_server.options().maxFrameBytes,
                                               vb::ErrInvalidCall, vb::ErrInvalidCall);
    if (m_server.log().on())
        say(QStringLiteral("send cmd=\"%1\" opt=\"%2\" st=\"%3\" len=%4%5")
            .arg(Log::escaped(r.strCmd), Log::escaped(r.strOpt), Log::escaped(status))
            .arg(text.size())
            .arg(delayMs > 0 ? QStringLiteral(" after %1 ms").arg(delayMs) : QString()));
    m_out.push_back({delayMs, bytes, false});
    flushOut();
}

void Link::closeAfterSending(int delayMs)
{
    m_state = State::Closing;
    m_out.push_back({delayMs, {}, true});
    flushOut();
}

void Link::flushOut()
{
    while (!m_out.empty() && !m_delay.isActive() && m_socket) {
        Out& o = m_out.front();
        if (o.delayMs > 0) {
            m_delay.start(o.delayMs);
            o.delayMs = 0;
            return;
        }
        if (o.close) {
            m_out.clear();
            m_socket->disconnectFromHost();
            return;
        }
        m_socket->write(o.bytes);
        m_out.pop_front();
    }
}

}  // namespace zas
