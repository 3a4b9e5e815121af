#pragma once
// A peer process a benchmark starts (zolappserver, the echo peer) and the
// port it listens on. A peer names its port in a line "<tag> <port>" on its
// standard output and may print more lines before and after it:
// zolappserver prints "LISTENING <module> <port>" for each module and then
// "READY". A pipe hands over whatever was written by the time it is read, so
// two lines can come in one piece and one line in two; the output is read
// whole line by whole line.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

namespace zolbench {

class Peer {
public:
    Peer() { all().push_back(this); }
    ~Peer()
    {
        end();
        all().erase(std::find(all().begin(), all().end(), this));
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // Starts `program` and waits up to `limitMs` for its line "<tag> <port>".
    // Answers false with the reason in `why` when the peer does not start,
    // ends, prints something else than a port after the tag, or stays
    // silent; the peer is ended then.
    bool start(const QString& program, const QStringList& args, const QByteArray& tag, int limitMs, QString& why)
    {
        // A peer's line is short; one this long is no port line.
        constexpr qint64 kMaxLine = 4096;
        const QString name = program.section(QLatin1Char('/'), -1);
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_proc.start(program, args);
        const QDeadlineTimer deadline(limitMs);
        const QByteArray prefix = tag + ' ';
        for (;;) {
            while (m_proc.canReadLine()) {
                const QByteArray line = m_proc.readLine(kMaxLine).trimmed();
                if (!line.startsWith(prefix))
                    continue;
                bool ok = false;
                const uint port = line.mid(prefix.size()).toUInt(&ok);
                if (ok && port >= 1 && port <= 65535) {
                    m_port = quint16(port);
                    return true;
                }
                why = QStringLiteral("%1 printed \"%2\", which names no port").arg(name, QString::fromLatin1(line));
                end();
                return false;
            }
            if (m_proc.bytesAvailable() > kMaxLine)
                why = QStringLiteral("%1 printed a line of more than %2 bytes before \"%3 <port>\"")
                          .arg(name)
                          .arg(kMaxLine)
                          .arg(QString::fromLatin1(tag));
            else if (m_proc.state() == QProcess::NotRunning)
                why = m_proc.error() == QProcess::FailedToStart
                          ? QStringLiteral("%1 did not start: %2").arg(program, m_proc.errorString())
                          : QStringLiteral("%1 ended (exit status %2) before it printed \"%3 <port>\"")
                                .arg(name)
                                .arg(m_proc.exitCode())
                                .arg(QString::fromLatin1(tag));
            else if (deadline.hasExpired())
                why = QStringLiteral("%1 did not print \"%2 <port>\" within %3 ms")
                          .arg(name, QString::fromLatin1(tag))
                          .arg(limitMs);
            else {
                m_proc.waitForReadyRead(int(std::clamp<qint64>(deadline.remainingTime(), 1, 100)));
                continue;
            }
            end();
            return false;
        }
    }

    quint16 port() const { return m_port; }
    qint64 processId() const { return m_proc.processId(); }

    void end()
    {
        if (m_proc.state() == QProcess::NotRunning)
            return;
        m_proc.kill();
        m_proc.waitForFinished(3000);
    }

    // Ends every peer still running: a benchmark that ends without unwinding
    // calls it, as a peer left running would hold the caller's output pipe
    // open.
    static void EndAll()
    {
        for (Peer* p : all())
            p->end();
    }

private:
    static std::vector<Peer*>& all()
    {
        static std::vector<Peer*> peers;
        return peers;
    }

    QProcess m_proc;
    quint16 m_port = 0;
};

// An error a benchmark raises and does not catch, wherever it is raised
// (an event handler's too), ends the run with the error's message, the
// peers ended and exit status 1, rather than with an abort. Nothing is
// unwound, as when the benchmark ends itself.
inline void EndOnUncaughtError(const char* program)
{
    static const char* name = nullptr;
    name = program;
    std::set_terminate([] {
        std::string what = "an error of an unknown kind";
        if (const std::exception_ptr e = std::current_exception()) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                what = x.what();
            } catch (...) {
            }
        }
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", name, what.c_str());
        std::fflush(stderr);
        Peer::EndAll();
        std::_Exit(1);
    });
}

}  // namespace zolbench
