#pragma once
// Test doubles of the program's seams: dialogs answered from a queue, a clock
// that moves when told to, a launcher and a printer that record what they
// were asked. The program itself never contains them.

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/os/PrintDevice.h"
#include "platform/os/Seams.h"

namespace zol {

// Answers from a queue, recording every dialog shown. With the queue empty a
// message box answers its first button (OK, Abort, Yes or Retry) and the
// other dialogs answer "cancelled", so an unexpected dialog never hangs.
class ScriptedDialogs : public Dialogs {
public:
    void SetNextAnswer(int msgBoxAnswer) { m_answers.append(QString::number(msgBoxAnswer)); }
    void SetNextText(const QString& text) { m_answers.append(text); }
    // Runs while the next dialog is "open" (events of a modal loop).
    void SetWhileOpen(std::function<void()> f) { m_whileOpen = std::move(f); }

    int MsgBox(const QString& prompt, int buttons, const QString& title) override;
    QString InputBox(const QString& prompt, const QString& title, const QString& defaultText) override;
    QString SaveFileName(const QString& title, const QString& initialPath, const QString& filter) override;
    QString OpenFileName(const QString& title, const QString& initialPath, const QString& filter) override;

    QList<DialogRecord> shown;

private:
    QString take(const QString& fallback);
    void runWhileOpen();
    QStringList m_answers;
    std::function<void()> m_whileOpen;
};

// A clock that moves only when told to, or when a wait loop sleeps.
class FakeClock : public Clock {
public:
    FakeClock();
    QDateTime Now() const override { return m_now; }
    double Timer() const override;
    qint64 MonotonicMs() const override { return m_mono; }
    void SleepMs(int ms) override { advanceMs(ms); }

    void SetNow(const QDateTime& t) { m_now = t; }
    void advanceMs(qint64 ms);

private:
    QDateTime m_now;
    qint64 m_mono = 1000000;
};

class RecordingLauncher : public Launcher {
public:
    struct Start { QString program; QStringList arguments; QString workingDirectory; };
    bool StartDetached(const QString& program, const QStringList& arguments,
                       const QString& workingDirectory = {}) override;
    QList<Start> started;
    bool succeed = true;
};

// Records every job and every page operation. Its page is 12240 x 15840
// twips with a printable area of 11520 x 15120 (letter paper, quarter-inch
// margins).
class RecordingPrintDevice : public PrintDevice {
public:
    struct Painted { QImage picture; double x, y, width, height; int orientation; };
    struct Line {
        QString text;
        double y;
        int page = 1;  // within its document
        int document = 0;  // the documents ended before it
        QString fontName = {};
        bool bold = false;
    };

    QString EndDoc() override;
    int Orientation() const override { return orientation; }
    void SetOrientation(int o) override { orientation = o; }
    double ScaleWidth() const override { return scaleWidth; }
    double ScaleHeight() const override { return scaleHeight; }
    double PageHeight() const override { return pageHeight; }
    double CurrentY() const override { return currentY; }
    void SetCurrentY(double twips) override { currentY = twips; }
    void Print(const QString& text) override;
    void PaintPicture(const QImage& picture, double x, double y, double width, double height) override;
    void NewPage() override;
    QString FontName() const override { return fontName; }
    void SetFontName(const QString& name) override { fontName = name; }
    double FontSize() const override { return fontSize; }
    void SetFontSize(double points) override { fontSize = points; }
    bool FontBold() const override { return fontBold; }
    void SetFontBold(bool on) override { fontBold = on; }

    double scaleWidth = 11520;
    double scaleHeight = 15120;
    double pageHeight = 15840;
    double lineHeight = 240;
    int orientation = vbPRORPortrait;
    double currentY = 0;
    bool underWay = false;
    int page = 1;
    QString fontName;
    double fontSize = 0;
    bool fontBold = false;
    // Raised by every page operation when set (a printer that is not there).
    long failWith = 0;

    QList<Painted> painted;
    QList<Line> lines;
    int documents = 0;  // documents ended after something was printed
    int endDocCalls = 0;

private:
    void check() const;
};

}  // namespace zol
