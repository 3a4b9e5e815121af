// zolresultsbench: result lines added to the console's results window
// through frmMain::AddResultMessage, at the top and at the bottom, 10,000
// and 100,000 lines, in two deliveries:
// - a burst: the lines of one reply come together and the event loop runs
//   once after every 1,000 lines;
// - line by line: the event loop runs after every line, as when every line
//   is a reply of its own (each is drawn on its own).
// Prints the time per line (best of five runs) and the longest single pass
// of the event loop, beside a bare QPlainTextEdit's time per line for the
// same lines (the raw baseline) and the ratio of the two; and the ratio of
// the per-line times of the two sizes: about 1 means the cost grows
// linearly.
// Then one data reply of 20,000 records handled by the SY01 and by the HR01
// connection class (the HR01 class puts each record in at the raw-data
// box's caret, SY01's appends it), and the ratio of the two times.
//
//   zolresultsbench [--lines 10000,100000] [--records 20000] [--out docs/performance.md]

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QSysInfo>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "Peer.h"
#include "PerformanceNotes.h"
#include "connection/CSocketVariants.h"
#include "console/ResultsBox.h"
#include "console/frmMain.h"
#include "platform/controls/ZOLControls.h"
#include "support/FakeSocketManager.h"

namespace {

struct Run {
    QString side;
    QString delivery;
    int lines = 0;
    double totalMs = 0;
    double usPerLine = 0;
    double longestPassMs = 0;
    double rawUsPerLine = 0;  // the raw baseline's, same lines and delivery
    double ratio() const { return usPerLine / rawUsPerLine; }
};

// Set when a run's result is wrong; the benchmark then ends non-zero.
bool gWrong = false;

// A line as the connection classes write them: about 80 characters.
QString resultLine(int i)
{
    return QStringLiteral("Server Response 02 time>%1 Record %2 GLDSYS      ACCOUNT 01-100-5000-000  BALANCE")
        .arg(i % 86400000, 8, 10, QLatin1Char('0'))
        .arg(i, 7, 10, QLatin1Char('0'));
}

Run measure(bool bottom, bool eachLine, int lines)
{
    // A window of its own for every run, shown (offscreen), so that drawing
    // counts as it does on screen.
    auto w = std::make_unique<frmMain>();
    w->QWidget::show();
    w->zcbMessageBottom->SetValue(bottom ? 1 : 0);
    w->rtbServerResponse->SetText(QString());
    QCoreApplication::processEvents();

    QElapsedTimer pass;
    double longest = 0;
    const auto runEvents = [&](bool writeOut) {
        pass.start();
        if (writeOut)
            w->rtbServerResponse->Flush();
        QCoreApplication::processEvents();
        longest = std::max(longest, pass.nsecsElapsed() / 1e6);
    };

    QElapsedTimer total;
    total.start();
    for (int i = 0; i < lines; ++i) {
        w->AddResultMessage(resultLine(i));
        if (eachLine || (i + 1) % 1000 == 0)
            runEvents(false);
    }
    // The screen catches up: what was held back is written and drawn.
    runEvents(true);
    const double ms = total.nsecsElapsed() / 1e6;
    if (w->rtbServerResponse->Length() != qsizetype(lines) * (resultLine(0).size() + 2)) {
        std::fprintf(stderr, "wrong length after %d lines\n", lines);
        gWrong = true;
    }
    w->hide();
    return {bottom ? QStringLiteral("bottom") : QStringLiteral("top"),
            eachLine ? QStringLiteral("line by line") : QStringLiteral("burst"),
            lines,
            ms,
            ms * 1000.0 / lines,
            longest};
}

// The raw baseline: the same lines and deliveries put straight into a bare
// QPlainTextEdit of the results window's size, shown offscreen: no model,
// nothing held back, every line written to the screen as it comes. Answers
// the time per line in µs. Drawn line by line it takes about a millisecond
// a line, so that delivery is measured over its first 10,000 lines at most.
constexpr int kRawLineByLineMax = 10000;

double measureRaw(bool bottom, bool eachLine, int lines)
{
    if (eachLine)
        lines = std::min(lines, kRawLineByLineMax);
    auto e = std::make_unique<QPlainTextEdit>();
    e->resize(604, 244);
    e->setReadOnly(true);
    e->document()->setDocumentMargin(1);
    e->show();
    QCoreApplication::processEvents();
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < lines; ++i) {
        if (bottom) {
            e->appendPlainText(resultLine(i));
        } else {
            QTextCursor c(e->document());
            c.insertText(resultLine(i) + QLatin1Char('\n'));
        }
        if (eachLine || (i + 1) % 1000 == 0)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    const double ms = total.nsecsElapsed() / 1e6;
    if (e->document()->blockCount() < lines) {
        std::fprintf(stderr, "the raw baseline holds %d lines, not %d\n", e->document()->blockCount(), lines);
        gWrong = true;
    }
    return ms * 1000.0 / lines;
}

struct RecordsRun {
    QString module;
    int records = 0;
    double ms = 0;
};

// One status-02 reply of `records` records of 20 characters through the
// module's connection class into the console window, shown offscreen, with
// the raw-data box set to one blank as Execute sets it; until the reply is
// handled and the window has written and drawn its lines.
template <class Connection>
RecordsRun measureRecords(const QString& module, int records)
{
    auto w = std::make_unique<frmMain>();
    w->QWidget::show();
    w->zcbMessageBottom->SetValue(1);
    w->rtbServerResponse->SetText(QString());
    w->rtbRawResults->SetText(QStringLiteral(" "));
    QCoreApplication::processEvents();

    auto o = std::make_shared<Connection>();
    auto& sockets = static_cast<zol::FakeSocketManager&>(*o->SocketMgr());
    zol::udtMessageHeader mh;
    mh.strCmd = QStringLiteral("03");
    mh.strOpt = QStringLiteral("01");
    mh.strStatus = QStringLiteral("02");
    mh.strRecSize = QStringLiteral("0020");
    mh.strNumRecs = QString::number(records);
    QString text;
    for (int i = 0; i < records; ++i)
        text +=
            QStringLiteral("RECORD %1 HR/SY").arg(i, 6, 10, QLatin1Char('0')).leftJustified(20, QLatin1Char(' '), true);

    QElapsedTimer total;
    total.start();
    const int done = sockets.commandsDone;
    sockets.deliver(mh, text);
    while (sockets.commandsDone == done)
        QCoreApplication::processEvents();
    w->rtbServerResponse->Flush();
    w->rtbRawResults->Flush();
    QCoreApplication::processEvents();
    const double ms = total.nsecsElapsed() / 1e6;
    if (w->rtbRawResults->LineBreaks() != records) {
        std::fprintf(stderr, "%s: %lld raw records, not %d\n", qPrintable(module),
                     static_cast<long long>(w->rtbRawResults->LineBreaks()), records);
        gWrong = true;
    }
    w->hide();
    return {module, records, ms};
}

template <class Connection>
RecordsRun bestRecords(const QString& module, int records, int tries)
{
    RecordsRun r = measureRecords<Connection>(module, records);
    for (int again = 1; again < tries; ++again) {
        const RecordsRun next = measureRecords<Connection>(module, records);
        if (next.ms < r.ms)
            r = next;
    }
    return r;
}

QString table(const QList<Run>& runs)
{
    QString t = QStringLiteral("| Side | Delivery | Lines | Total ms | µs per line | Longest event-loop pass ms | "
                               "Raw µs per line | × raw |\n"
                               "|---|---|---:|---:|---:|---:|---:|---:|\n");
    for (const Run& r : runs)
        t += QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 |\n")
                 .arg(r.side, r.delivery)
                 .arg(r.lines)
                 .arg(r.totalMs, 0, 'f', 1)
                 .arg(r.usPerLine, 0, 'f', 2)
                 .arg(r.longestPassMs, 0, 'f', 1)
                 .arg(r.rawUsPerLine, 0, 'f', 2)
                 .arg(r.ratio(), 0, 'f', 2);
    return t;
}

QString growth(const QList<Run>& runs)
{
    QString t;
    for (const Run& small : runs) {
        for (const Run& large : runs) {
            if (small.side != large.side || small.delivery != large.delivery || large.lines <= small.lines)
                continue;
            t += QStringLiteral("- %1, %2: per-line time at %3 lines is %4 × that at %5 lines\n")
                     .arg(small.side, small.delivery)
                     .arg(large.lines)
                     .arg(large.usPerLine / small.usPerLine, 0, 'f', 2)
                     .arg(small.lines);
        }
    }
    return t;
}

// Replaces this benchmark's part of the performance notes (from its
// heading to the end), keeping what the other benchmark wrote above it.
bool writeSection(const QString& path, const QString& section)
{
    return zolbench::WriteSection(path, QStringLiteral("# Performance of the results window"), section);
}

}  // namespace

int main(int argc, char** argv)
{
    zolbench::EndOnUncaughtError("zolresultsbench");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    const QCommandLineOption linesOption(QStringLiteral("lines"), QStringLiteral("Line counts, comma-separated."),
                                         QStringLiteral("list"), QStringLiteral("10000,100000"));
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Write the figures as Markdown here."),
                                 QStringLiteral("file"));
    const QCommandLineOption recordsOption(QStringLiteral("records"),
                                           QStringLiteral("Records of the data reply of SY01 and HR01."),
                                           QStringLiteral("count"), QStringLiteral("20000"));
    const QCommandLineOption quick(QStringLiteral("quick"),
                                   QStringLiteral("A check of a few seconds: 200 and 400 lines and 200 records "
                                                  "unless given, one run of each; writes no figures unless --out "
                                                  "is given."));
    p.addOptions({linesOption, recordsOption, out, quick});
    p.process(app);
    const bool isQuick = p.isSet(quick);
    // The best of five runs: the machine's other work only ever adds.
    const int tries = isQuick ? 1 : 5;

    // Other work on the machine shows in the figures; say how much there was.
    QString loadBefore = QStringLiteral("unknown");
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    if (loadavg.open(QIODevice::ReadOnly))
        loadBefore = QString::fromLatin1(loadavg.readAll()).section(QLatin1Char(' '), 0, 0);

    QList<int> counts;
    const QString lineCounts =
        isQuick && !p.isSet(linesOption) ? QStringLiteral("200,400") : p.value(linesOption);
    for (const QString& c : lineCounts.split(QLatin1Char(','), Qt::SkipEmptyParts))
        counts << c.toInt();
    const int records =
        isQuick && !p.isSet(recordsOption) ? 200 : p.value(recordsOption).toInt();
    if (counts.isEmpty() || std::any_of(counts.begin(), counts.end(), [](int c) { return c < 1; }) || records < 1) {
        std::fprintf(stderr, "zolresultsbench: --lines takes counts of 1 or more, --records a count of 1 or more\n");
        return 2;
    }

    QList<Run> runs;
    for (bool eachLine : {false, true}) {
        for (bool bottom : {true, false}) {
            for (int lines : counts) {
                Run r = measure(bottom, eachLine, lines);
                for (int again = 1; again < tries; ++again) {
                    const Run next = measure(bottom, eachLine, lines);
                    if (next.totalMs < r.totalMs)
                        r = next;
                }
                // Once: its cost is far above the window's, so the machine's
                // other work moves the ratio little.
                r.rawUsPerLine = measureRaw(bottom, eachLine, lines);
                std::printf("%-6s %-12s %7d lines: %9.1f ms, %7.2f us/line, longest pass %7.1f ms; "
                            "raw %7.2f us/line, ratio to raw %.2fx\n",
                            qPrintable(r.side), qPrintable(r.delivery), r.lines, r.totalMs, r.usPerLine,
                            r.longestPassMs, r.rawUsPerLine, r.ratio());
                std::fflush(stdout);
                runs << r;
            }
        }
    }
    const QString ratios = growth(runs);
    std::printf("%s", qPrintable(ratios));

    // The connection classes' replies come through a socket manager without
    // a network.
    zol::socketManagerSeam.set([] { return zol::SocketManagerPtr(new zol::FakeSocketManager); });
    RecordsRun sy01 = bestRecords<CSocketSY01>(QStringLiteral("SY01"), records, tries);
    RecordsRun hr01 = bestRecords<CSocketHR01>(QStringLiteral("HR01"), records, tries);
    zol::socketManagerSeam.set({});
    const QString recordsRatio = QStringLiteral("- HR01 (records at the caret) takes %1 × the time of SY01 (records "
                                                "appended) for one reply of %2 records\n")
                                     .arg(hr01.ms / sy01.ms, 0, 'f', 2)
                                     .arg(records);
    for (const RecordsRun& r : {sy01, hr01})
        std::printf("%s %d records: %9.1f ms\n", qPrintable(r.module), r.records, r.ms);
    std::printf("%s", qPrintable(recordsRatio));

    if (p.isSet(out)) {
        QString md;
        md += QStringLiteral("\nWritten by `bench/run-results` (the program `bench/results.cpp`); run it again to "
                             "refresh these figures.\n\n");
        md += QStringLiteral(
            "## What is measured\n\n"
            "- `frmMain::AddResultMessage` on the console window, shown offscreen, with lines of about 80 "
            "characters, at the bottom and at the top of the results window; the best of five runs.\n"
            "- **burst**: the lines of one reply come together; the event loop runs once after every 1,000 "
            "lines.\n"
            "- **line by line**: the event loop runs after every line, so every line is written to the screen "
            "on its own, as when each line is a reply of its own.\n"
            "- Lines are held back and written to the screen together at most every 30 ms (and before anything "
            "reads or changes the box). Total time includes a last pass of the event loop that writes out and "
            "draws what was held back. The longest pass of the event loop is how long the window could not "
            "answer the user.\n"
            "- **raw**: the raw baseline, measured once per row in the same run: the same lines and "
            "deliveries put straight into a bare `QPlainTextEdit` of the results window's size, shown offscreen "
            "(at the bottom with `appendPlainText`, at the top by an insert before the first line), with nothing "
            "held back, so every pass of the event loop draws what came. Drawn line by line it costs about a "
            "millisecond a line, so that delivery's baseline covers its first 10,000 lines at most. \"× raw\" is "
            "the window's time per line over the baseline's: below 1, the window is the cheaper.\n"
            "- Reading the figures: a cost that grew with the length of the text would make the per-line time at "
            "100,000 lines about ten times that at 10,000; linear growth keeps the ratio near 1. A burst of "
            "10,000 lines fits in one write to the screen, which makes its per-line time the lowest; the "
            "machine's other work (see its load below) moves every figure.\n\n");
        md += QStringLiteral("## Figures\n\n") + table(runs) + QLatin1Char('\n');
        md += QStringLiteral("## Growth\n\n") + ratios + QLatin1Char('\n');
        md += QStringLiteral(
                  "## Raw data at the caret\n\n"
                  "One data reply (status 02) of %1 records of 20 characters, handled by the SY01 and the HR01 "
                  "connection class on the console window shown offscreen, from the reply's delivery until the "
                  "window has written and drawn its lines; the best of five runs. Both list every record as a result "
                  "line; SY01 appends each record to the raw-data box, HR01 puts it in at the box's caret.\n\n"
                  "| Module | Records | ms |\n|---|---:|---:|\n| SY01 | %1 | %2 |\n| HR01 | %1 | %3 |\n\n")
                  .arg(records)
                  .arg(sy01.ms, 0, 'f', 1)
                  .arg(hr01.ms, 0, 'f', 1) +
              recordsRatio + QLatin1Char('\n');
        md += QStringLiteral("## Machine\n\n- %1 logical CPUs, load average before the run %5\n- %2, Qt %3\n- run %4\n")
                  .arg(QThread::idealThreadCount())
                  .arg(QSysInfo::prettyProductName(), QString::fromLatin1(qVersion()))
                  .arg(QDateTime::currentDateTime().toString(Qt::ISODate))
                  .arg(loadBefore);
        if (!writeSection(p.value(out), md)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(p.value(out)));
            return 1;
        }
        std::printf("Figures written to %s\n", qPrintable(p.value(out)));
    }
    return gWrong ? 1 : 0;
}
