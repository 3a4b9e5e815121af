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
//
// The box keeps a scrollback: past a number of lines or characters its
// oldest lines go (those at the far end from where the newest came), and
// one line at that end says how many went. Lines added at the bottom keep
// the newest line in view while the view is at the bottom; once the user
// has scrolled up, new lines leave the view where it is.

#include <QPlainTextEdit>
#include <QStringList>
#include <QTimer>
#include <deque>

#include "platform/controls/Scrollback.h"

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
    // Puts text at the caret in place of the selected text, if any. The
    // caret ends after the text.
    void ReplaceSelection(const QString& text);
    // The caret as an offset into Text().
    qsizetype CaretOffset();

    // Writes the held-back lines to the screen now.
    void Flush();
    bool HasHeldBack() const { return !m_top.isEmpty() || !m_bottom.isEmpty() || !m_atCaret.isEmpty(); }

    // The line breaks the text holds.
    qsizetype LineBreaks() const { return m_breaks; }
    // The scrollback: the most lines and characters the box holds.
    void SetScrollback(qsizetype maxLines, qsizetype maxChars);
    // The line that says how many of the oldest lines went.
    QString DroppedLinesNote(qint64 dropped) const;

private:
    enum class End { Top, Bottom };
    // The offset in the model of a position on the screen.
    qsizetype modelOffset(int screenPosition);
    void scheduleFlush();
    // The model as one part, which it is from then on until a line is added.
    QString& joined();
    void keepWithinScrollback(End from);
    void dropOldest(End from);

    // The model: its text is the parts joined in order.
    std::deque<QString> m_parts;
    qsizetype m_length = 0;

    // Held back: lines for the top in the order they came (the last one goes
    // on top), lines for the bottom likewise.
    QStringList m_top;
    QStringList m_bottom;
    // Held back: text put in at the caret, and where the caret then stood
    // on the screen.
    QString m_atCaret;
    int m_atCaretScreen = 0;
    QTimer m_flushTimer;

    // The caret as a model offset while it is known; -1 once the user has
    // moved it, until it is asked for.
    qsizetype m_caret = 0;
    bool m_ownEdit = false;

    qsizetype m_breaks = 0;
    zol::Scrollback m_scrollback;
    // Lines dropped at each end so far; the first (last) line then says so.
    qint64 m_droppedTop = 0;
    qint64 m_droppedBottom = 0;
};

}  // namespace console
