#pragma once
// A many-line text box that takes no typing, keeps its caret and selection,
// and holds its text exactly: every character as it was given, CR LF
// included, however many lines it holds.
//
// The text lives in the box's own model; the document on screen follows it.
// Lines added at the top or the bottom are held back and written to the
// screen together a moment later, because every insert at the top of a long
// document has a high fixed cost and every write is drawn. Everything that reads or changes
// the box writes the held-back lines out first, so the screen never shows a
// text older than what was read.
//
// The screen shows CR LF, a lone CR and a lone LF each as one line break;
// the model keeps them apart.

#include <QPlainTextEdit>
#include <QStringList>
#include <QTimer>
#include <deque>

namespace console {

class ResultsBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ResultsBox(QWidget* parent = nullptr);

    // The whole text, exactly.
    QString Text();
    qsizetype Length() const { return m_length; }
    // Replaces the whole text; the caret goes to the start.
    void SetText(const QString& text);
    // Puts text before or after everything the box holds.
    void AddAtTop(const QString& text);
    void AddAtBottom(const QString& text);
    // Puts text at the caret; a selection stays and is not replaced. The
    // caret ends after the text.
    void InsertAtCaret(const QString& text);
    // The caret as an offset into Text().
    qsizetype CaretOffset();

    // Writes the held-back lines to the screen now.
    void Flush();
    bool HasHeldBack() const { return !m_top.isEmpty() || !m_bottom.isEmpty(); }

private:
    // The offset in the model of a position on the screen.
    qsizetype modelOffset(int screenPosition);
    void scheduleFlush();

    // The model: its text is the parts joined in order.
    std::deque<QString> m_parts;
    qsizetype m_length = 0;

    // Held back: lines for the top in the order they came (the last one goes
    // on top), lines for the bottom likewise.
    QStringList m_top;
    QStringList m_bottom;
    QTimer m_flushTimer;

    // The caret as a model offset while it is known; -1 once the user has
    // moved it, until it is asked for.
    qsizetype m_caret = 0;
    bool m_ownEdit = false;
};

}  // namespace console
