#pragma once
// The status window: every part of the program writes its status lines here
// with a level. Lines whose level the diagnostic level reaches are shown,
// newest on top; lines whose level the log level reaches go to the status
// log. Closing the window by the user only hides it.
//
// The text box keeps a scrollback: past a number of lines or characters its
// oldest lines, at the bottom, go, and one line there says how many went.
// The status log keeps every line.

#include <QString>
#include <QStringList>

#include "platform/controls/Forms.h"
#include "platform/controls/Scrollback.h"

class QPlainTextEdit;
class QPushButton;

class frmStatus : public zol::FormBase {
    Q_OBJECT
public:
    frmStatus();

    // Sets the caption, unless the program is closing down.
    void SetCaption(const QString& strCaption);
    // Writes one status line: cut to 200 characters, trailing blanks
    // removed, characters outside printable ASCII shown as "^".
    void Add_status(int Level, QString messageold);
    // The same without cutting or cleaning, with its own counter.
    void Add_Log(int Level, const QString& Message);

    // The most lines and characters the text box holds; applies from the
    // next line on.
    void SetScrollback(qsizetype maxLines, qsizetype maxChars);

    void cmdClear_Click();
    void cmdPrintScreen_Click();
    void cmdShowDiag_Click();
    void cmdStartLogging_Click();

    QPushButton* cmdClear = nullptr;
    QPushButton* cmdPrintScreen = nullptr;
    QPushButton* cmdShowDiag = nullptr;
    QPushButton* cmdStartLogging = nullptr;
    QPlainTextEdit* txtStatus = nullptr;

protected:
    void Form_Load() override;
    void Form_QueryUnload(int& Cancel, int UnloadMode) override;
    void Form_Unload(int& Cancel) override;
    void Form_Resize() override;

private:
    struct Counter {
        long count = 0;
        long timeMs = 0;  // milliseconds since midnight of the latest line
    };
    void writeLine(int level, const QString& text, Counter& counter, bool clean, bool toLog);
    void flushLines();
    void keepWithinScrollback();

    // Window lines not yet in the text box, oldest first. One insert per
    // pass of the event loop costs little more than one line, while each
    // insert at the top of a long text has a high fixed cost.
    QStringList m_pending;

    zol::Scrollback m_scrollback;
    // The lines that went from the bottom since the box was last cleared;
    // its last line then says so.
    qint64 m_dropped = 0;

    Counter m_status;
    Counter m_log;
};

namespace libMain {
// A level-0 line on the status window (and in the status log).
void statusLine(const QString& text);
}  // namespace libMain
