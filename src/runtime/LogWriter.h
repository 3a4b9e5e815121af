#pragma once
// Lines of a log or of stderr written so that a reader that stops reading
// (a pipe nobody reads, a FIFO whose reader hangs, a terminal on hold)
// costs the program a bounded queue and nothing else: it never waits in a
// write, so it goes on serving and stops when told.
//
// A line that does not fit the queue is dropped whole and counted; once the
// reader takes the queue, the count is written where the lines went missing.
// A plain file takes every line at once and needs no queue. The writer
// never changes how a descriptor it was given is opened: stderr may be
// shared with a terminal, a `tee` or a child program.

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace zol {

class LogWriter {
public:
    // What a stalled reader may leave waiting, at most.
    static constexpr qint64 QueueBytes = 1LL << 20;
    // How long an orderly stop, or a program ending on an error, tries to
    // write what still waits.
    static constexpr int StopFlushMs = 2000;

    // Turns a text of the writer's own (how many lines were dropped) into a
    // whole line as the owner writes its others, ending in '\n'.
    using Dress = std::function<QByteArray(const QString& text)>;
    // A write failed for another reason than a reader that does not read (a
    // full disk, a limit on file size, a reader gone for good); called with
    // the system's reason, once.
    using Failed = std::function<void(const QString& reason)>;

    explicit LogWriter(Dress dress = {}, Failed failed = {});
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    void SetDress(Dress dress) { m_dress = std::move(dress); }
    void SetFailed(Failed failed) { m_failed = std::move(failed); }

    // Opens path for appending, made when missing. A FIFO is opened without
    // waiting for a reader, and refused when it has none. Empty when open,
    // else the reason.
    [[nodiscard]] QString Open(const QString& path);
    // Writes to a descriptor the program was given (stderr): a pipe, FIFO
    // or terminal through a description of its own, opened anew without
    // waiting; a socket without waiting in each call; a file as it is.
    void Adopt(int fd);
    void Close();

    bool IsOpen() const { return m_fd >= 0; }
    // A plain file: every line is written at once, and it can roll over.
    bool IsPlainFile() const { return m_plainFile; }

    // One whole line, ending in '\n'.
    void Write(const QByteArray& line);
    // Tries for up to ms to write what waits; true when nothing is left.
    // After a try that ran out of time, and while the reader has taken
    // nothing since, a later one does not wait: a stop that flushes several
    // times waits for a stalled reader once.
    bool Flush(int ms);

    qint64 Queued() const { return m_queue.size() - m_head; }
    qint64 Dropped() const { return m_dropped; }

private:
    enum class Mode {
        Plain,   // a file or a block device: a write is never held up by a reader
        Own,     // a description of our own, opened not to wait
        Socket,  // each send told not to wait
        Polled,  // shared, and it could not be opened anew: written only when
                 // it takes at least an atomic write, at most that much at once
    };

    // Bytes written, 0 when the reader takes nothing now, -1 for a failure
    // (errno set).
    qint64 writeSome(const char* data, qint64 size);
    // Writes what waits until the reader takes no more; the count of dropped
    // lines follows the last line before the gap.
    void push();
    void fail(int error);
    void watch(bool on);
    QByteArray dropNote() const;

    Dress m_dress;
    Failed m_failed;
    int m_fd = -1;
    bool m_owned = false;  // the descriptor is ours to close
    bool m_plainFile = false;
    Mode m_mode = Mode::Plain;
    QByteArray m_queue;
    qint64 m_head = 0;     // bytes of m_queue already written
    qint64 m_dropped = 0;  // lines dropped since the last note said so
    bool m_failedSaid = false;
    bool m_flushTimedOut = false;  // and nothing was written since
    std::unique_ptr<QSocketNotifier> m_writable;
};

// A program's lines on stderr, "PROGRAM: TEXT", through a writer of its
// own. What still waits when it goes is tried for StopFlushMs at most.
class StderrLines {
public:
    explicit StderrLines(const QString& program);
    ~StderrLines();
    StderrLines(const StderrLines&) = delete;
    StderrLines& operator=(const StderrLines&) = delete;

    void Say(const QString& text) { m_writer.Write(Line(text)); }
    QByteArray Line(const QString& text) const;
    bool Flush(int ms = LogWriter::StopFlushMs) { return m_writer.Flush(ms); }
    // For a log that goes to stderr as well: one writer keeps their lines whole.
    LogWriter& Writer() { return m_writer; }

private:
    QString m_prefix;
    LogWriter m_writer;
};

}  // namespace zol
