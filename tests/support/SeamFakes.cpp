/*
 * ScriptedDialogs answers all four kinds of dialog from one queue of texts; before each dialog it
 * runs the one-shot while-open hook, and after it records the dialog. FakeClock keeps a wall time
 * and a monotonic count, and the two move only together. RecordingLauncher and
 * RecordingPrintDevice record what they are asked. The print device tracks the page, the vertical
 * position and whether a document is under way, and it raises the set error before any page
 * operation.
 */
#include "support/SeamFakes.h"

#include "runtime/AppError.h"

namespace zol {

QString ScriptedDialogs::take(const QString& fallback)
{
    // Each queued answer is used once; with none left, the caller's fallback is returned.
    return m_answers.isEmpty() ? fallback : m_answers.takeFirst();
}

void ScriptedDialogs::runWhileOpen()
{
    // The hook is cleared before it runs, so it fires for one dialog only, and a dialog that the
    // hook itself opens does not run it again.
    if (auto f = std::exchange(m_whileOpen, nullptr))
        f();
}

int ScriptedDialogs::MsgBox(const QString& prompt, int buttons, const QString& title)
{
    runWhileOpen();
    // Answers are queued as text, so a message box reads its answer back with toInt; with the
    // queue empty it answers the first button of ButtonsOf(buttons).
    const int answer = take(QString::number(ButtonsOf(buttons).first())).toInt();
    shown.append({QStringLiteral("msgbox"), prompt, title, buttons, QString::number(answer)});
    return answer;
}

QString ScriptedDialogs::InputBox(const QString& prompt, const QString& title, const QString& defaultText)
{
    runWhileOpen();
    const QString answer = take(QString());
    shown.append({QStringLiteral("inputbox"), prompt, title, 0, answer});
    Q_UNUSED(defaultText);
    return answer;
}

QString ScriptedDialogs::SaveFileName(const QString& title, const QString& initialPath, const QString& filter)
{
    runWhileOpen();
    const QString answer = take(QString());
    shown.append({QStringLiteral("save"), title, initialPath, 0, answer});
    Q_UNUSED(filter);
    return answer;
}

QString ScriptedDialogs::OpenFileName(const QString& title, const QString& initialPath, const QString& filter)
{
    runWhileOpen();
    const QString answer = take(QString());
    shown.append({QStringLiteral("open"), title, initialPath, 0, answer});
    Q_UNUSED(filter);
    return answer;
}

FakeClock::FakeClock() : m_now(QDate(2024, 3, 5), QTime(9, 5, 7)) {}

double FakeClock::Timer() const
{
    // Seconds since midnight of the fake time: the start, 09:05:07, gives 32707.0.
    return m_now.time().msecsSinceStartOfDay() / 1000.0;
}

void FakeClock::advanceMs(qint64 ms)
{
    // The monotonic count starts at 1000000 and moves only here, never with SetNow.
    m_mono += ms;
    m_now = m_now.addMSecs(ms);
}

bool RecordingLauncher::StartDetached(const QString& program, const QStringList& arguments,
                                      const QString& workingDirectory)
{
    started.append({program, arguments, workingDirectory});
    return succeed;
}

void RecordingPrintDevice::check() const
{
    if (failWith)
        vb::Raise(failWith);
}

QString RecordingPrintDevice::EndDoc()
{
    check();
    ++endDocCalls;
    // Only an EndDoc after something was printed counts a document; either way the position and
    // page are reset, so the next job starts at the top of page 1.
    if (underWay)
        ++documents;
    underWay = false;
    currentY = 0;
    page = 1;
    return {};
}

void RecordingPrintDevice::NewPage()
{
    check();
    // A NewPage before anything is printed is ignored, so a leading page break adds no empty page.
    if (!underWay)
        return;
    ++page;
    currentY = 0;
}

void RecordingPrintDevice::Print(const QString& text)
{
    check();
    underWay = true;
    // Each line records its position, page and the documents ended before it, then moves down one
    // lineHeight: with 240, the third line of a page sits at 480.
    lines.append({text, currentY, page, documents, fontName, fontBold});
    currentY += lineHeight;
}

void RecordingPrintDevice::PaintPicture(const QImage& picture, double x, double y, double width, double height)
{
    check();
    underWay = true;
    painted.append({picture, x, y, width, height, orientation});
}

}  // namespace zol
