#include "shell/frmStatus.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "platform/os/EntryGuard.h"
#include "platform/kernel/KernelApp.h"
#include "runtime/Runtime.h"
#include "platform/os/Seams.h"
#include "shell/DevLib.h"
#include "shell/ScreenCapture.h"
#include "shell/ShellLinks.h"
#include "shell/StatusLog.h"
#include "shell/StdResPicture.h"
#include "shell/modZOLEXERequired.h"
#include "zivevizu/Trace.h"

using modZiveVizu::Args;
using modZiveVizu::Traced;
using modZOLEXERequired::gClosingDown;

namespace {

constexpr int kMaxShownLength = 200;

QString cleaned(QString text)
{
    if (text.size() > kMaxShownLength)
        text.truncate(kMaxShownLength);
    text = vb::RTrim(text);
    for (QChar& c : text)
        if (c.unicode() < 32 || c.unicode() > 126)
            c = QLatin1Char('^');
    return text;
}

QString timeOfDay()
{
    return vb::Format(QVariant(zol::TheClock().Now()), QStringLiteral("Long Time"));
}

}  // namespace

frmStatus::frmStatus() : FormBase(QStringLiteral("frmStatus"))
{
    FormBase::SetCaption(QStringLiteral("SET CAPTION TO PROGRAM NAME USING FRMSTATUS.SETCAPTION- Status display"));
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);

    const auto button = [this](QPushButton*& b, const QString& text, int left, void (frmStatus::*click)()) {
        b = new QPushButton(text, this);
        zol::PlaceTwips(b, left, 60, 1515, 435);
        connect(b, &QPushButton::clicked, this, [this, click] { zol::Guarded([&] { (this->*click)(); }); });
    };
    button(cmdClear, QStringLiteral("Clear"), 120, &frmStatus::cmdClear_Click);
    button(cmdPrintScreen, QStringLiteral("Print Screen"), 1800, &frmStatus::cmdPrintScreen_Click);
    button(cmdShowDiag, QStringLiteral("Show Diagnostics"), 3480, &frmStatus::cmdShowDiag_Click);
    button(cmdStartLogging, QStringLiteral("Start Logging"), 5160, &frmStatus::cmdStartLogging_Click);

    txtStatus = new QPlainTextEdit(this);
    zol::PlaceTwips(txtStatus, 0, 540, 12435, 3765);
    txtStatus->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtStatus->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtStatus->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Nobody undoes status lines, and at diagnostic level 9 the undo stack
    // would keep every one of them twice.
    txtStatus->setUndoRedoEnabled(false);
    QPalette pal = txtStatus->palette();
    pal.setColor(QPalette::Base, QColor(0, 0, 128));
    pal.setColor(QPalette::Text, QColor(255, 255, 255));
    txtStatus->setPalette(pal);

    Move(1740, 2235, 12390, 4800);

    // The controls' own names, so tests and tools find them by name.
    cmdClear->setObjectName(QStringLiteral("cmdClear"));
    cmdPrintScreen->setObjectName(QStringLiteral("cmdPrintScreen"));
    cmdShowDiag->setObjectName(QStringLiteral("cmdShowDiag"));
    cmdStartLogging->setObjectName(QStringLiteral("cmdStartLogging"));
    txtStatus->setObjectName(QStringLiteral("txtStatus"));
}

void frmStatus::SetCaption(const QString& strCaption)
{
    if (gClosingDown)
        return;
    FormBase::SetCaption(strCaption);
}

void frmStatus::Add_status(int Level, QString messageold)
{
    writeLine(Level, messageold, m_status, true, true);
}

void frmStatus::Add_Log(int Level, const QString& Message)
{
    writeLine(Level, Message, m_log, false, true);
}

void frmStatus::writeLine(int level, const QString& text, Counter& counter, bool clean, bool toLog)
{
    if (gClosingDown)
        return;
    ++counter.count;
    counter.timeMs = vb::CLng(zol::TheClock().Timer() * 1000.0);

    const bool show = DevLib::gDiagLevel >= level;
    const bool log = toLog && DevLib::gLogLevel >= level;
    if (!show && !log)
        return;
    const QString message = clean ? cleaned(text) : text;
    const QString number = vb::Format(counter.count, QStringLiteral("0000"));
    const QString seconds = vb::Right(vb::Format(counter.timeMs / 1000.0, QStringLiteral("00.00")), 5);
    const QString gap = QStringLiteral("    ");

    if (show) {
        const QString line = number + QLatin1Char(' ') + timeOfDay() + QLatin1Char(' ') + seconds + gap + message;
        if (m_pending.isEmpty())
            QTimer::singleShot(0, this, [this] { flushLines(); });
        m_pending.append(line);
    }
    if (log)
        modZOLEXERequired::WriteLogLine(number + QLatin1Char(' ') + timeOfDay() + QLatin1Char(' ') + seconds + gap +
                                        Caption() + QLatin1Char('>') + message);
}

void frmStatus::flushLines()
{
    const QStringList pending = std::exchange(m_pending, {});
    // Inserted in front instead of rebuilding the whole text, so that the
    // window stays quick however many lines it holds. A burst longer than a
    // hundredth of the scrollback goes in parts, the oldest first: the
    // document gives back the room of the lines cut off the bottom only
    // after an insert that leaves its store nearly full, and a long insert
    // can step past that point, so that the store doubled instead.
    const qsizetype partLines = std::max<qsizetype>(m_scrollback.MaxLines() / 100, 1);
    const qsizetype partChars = m_scrollback.MaxChars() / 100;
    QTextCursor top(txtStatus->document());
    for (qsizetype from = 0, to = 0; from < pending.size(); from = to) {
        qsizetype chars = 0;
        for (; to < pending.size() && (to == from || (to - from < partLines && chars < partChars)); ++to)
            chars += pending[to].size() + 1;
        QString text;
        text.reserve(chars);
        for (qsizetype i = to; i-- > from;)
            text += pending[i] + QLatin1Char('\n');
        top.movePosition(QTextCursor::Start);
        top.insertText(text);
        keepWithinScrollback();
    }
}

void frmStatus::SetScrollback(qsizetype maxLines, qsizetype maxChars)
{
    m_scrollback.Set(maxLines, maxChars);
}

void frmStatus::keepWithinScrollback()
{
    QTextDocument& doc = *txtStatus->document();
    // Every line ends in a break, so the last block is the empty one after
    // the last line.
    qsizetype lines = doc.blockCount() - 1;
    qsizetype chars = doc.characterCount() - 1;
    if (!m_scrollback.Exceeded(lines, chars))
        return;
    // The oldest lines are at the bottom, above the note of those that went
    // before: from the last line up, the old note and then whole lines go,
    // down to nine tenths so that this is rare.
    QTextBlock last = doc.lastBlock().previous();
    qint64 dropped = m_dropped;
    if (m_dropped > 0 && last.text() == m_scrollback.DroppedLinesNote(m_dropped)) {
        --lines;
        chars -= last.length();
        last = last.previous();
    }
    while (last.isValid() && (lines > m_scrollback.KeepLines() || chars > m_scrollback.KeepChars())) {
        --lines;
        chars -= last.length();
        ++dropped;
        last = last.previous();
    }
    QTextCursor gone(&doc);
    gone.setPosition(last.isValid() ? last.next().position() : 0);
    gone.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    gone.insertText(m_scrollback.DroppedLinesNote(dropped) + QLatin1Char('\n'));
    m_dropped = dropped;
}

void frmStatus::cmdClear_Click()
{
    Traced t("frmStatus", "Sub cmdClear_Click");
    t.step(10, [&] {
        m_pending.clear();
        txtStatus->clear();
        m_dropped = 0;
    });
}

void frmStatus::cmdPrintScreen_Click()
{
    Traced t("frmStatus", "Sub cmdPrintScreen_Click");
    t.step(10, [&] {
        flushLines();
        modZOLEXERequired::PrintFormPicture(*this);
    });
}

void frmStatus::cmdShowDiag_Click()
{
    DevLib::gDiagLevel = 9;
    cmdShowDiag->setEnabled(false);
}

void frmStatus::cmdStartLogging_Click()
{
    DevLib::gLogLevel = 9;
    cmdStartLogging->setEnabled(false);
}

void frmStatus::Form_Load()
{
    if (gClosingDown) {
        zol::Forms::Unload(*this);
        return;
    }
    const QPixmap icon = modZOLEXERequired::GetStdResPicture(QStringLiteral("INFO"), false, 0, 1, false, 16, 16);
    if (!icon.isNull())
        setWindowIcon(QIcon(icon));

    // The status log is a side channel: a failure to write it is shown once,
    // here only, and never passed back to the log.
    modZOLEXERequired::logFailureSeam.set([](const QString& report) {
        if (frmStatus* w = zol::Forms::IfLoaded<frmStatus>())
            w->writeLine(0, report, w->m_status, true, false);
    });
    zol::assertionSinkSeam.set([](const QString& line) { zol::Forms::Get<frmStatus>().Add_status(0, line); });
}

void frmStatus::Form_QueryUnload(int& Cancel, int UnloadMode)
{
    Traced t("frmStatus", "Sub Form_QueryUnload",
             [&] { return Args().add("Cancel", Cancel).add("UnloadMode", UnloadMode); });
    t.step(10, [&] {
        // The user's close only hides the window; it keeps its lines.
        if (UnloadMode == zol::vbFormControlMenu) {
            Cancel = -1;
            Hide();
        }
    });
}

void frmStatus::Form_Unload(int& Cancel)
{
    Traced t("frmStatus", "Sub Form_Unload", [&] { return Args().add("Cancel", Cancel); });
}

void frmStatus::Form_Resize()
{
    if (windowState() & Qt::WindowMinimized)
        return;
    // The original measured the outer size of the window.
    const int width = zol::PixelsToTwips(frameGeometry().width());
    const int height = zol::PixelsToTwips(frameGeometry().height());
    if (width > 500 && height > 900)
        txtStatus->resize(zol::TwipsToPixels(width - 230), zol::TwipsToPixels(height - 1130));
}

namespace libMain {

void statusLine(const QString& text)
{
    zol::Forms::Get<frmStatus>().Add_status(0, text);
}

}  // namespace libMain
