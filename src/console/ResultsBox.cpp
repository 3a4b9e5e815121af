#include "console/ResultsBox.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <utility>

#include "platform/os/EntryGuard.h"

namespace console {

namespace {

// Lines that come one event at a time are gathered this long, so that the
// box is written and drawn a few dozen times a second at most, not once a
// line.
constexpr int kFlushDelayMs = 30;

// Marks the box's own edits, so that the caret moves they cause are not
// taken for the user's.
class OwnEdit {
public:
    explicit OwnEdit(bool& flag) : m_flag(flag), m_was(std::exchange(flag, true)) {}
    ~OwnEdit() { m_flag = m_was; }

private:
    bool& m_flag;
    bool m_was;
};

const QString kCrLf = QStringLiteral("\r\n");

bool isBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// CR LF, a lone CR and a lone LF each count as one, as the screen shows them.
qsizetype countBreaks(QStringView text)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\n'))
            ++n;
        else if (text[i] == QLatin1Char('\r') && (i + 1 == text.size() || text[i + 1] != QLatin1Char('\n')))
            ++n;
    }
    return n;
}

// Keeps the vertical view through a change of the screen's text: at the
// bottom when it was there, else on the same line when `linesAbove` lines
// went above it.
class KeepView {
public:
    explicit KeepView(QScrollBar* bar) : m_bar(bar), m_atBottom(bar->value() >= bar->maximum()), m_value(bar->value())
    {}
    void LinesAbove(qsizetype n) { m_above = n; }
    ~KeepView()
    {
        if (m_atBottom)
            m_bar->setValue(m_bar->maximum());
        else if (m_above != 0)
            m_bar->setValue(int(std::max<qsizetype>(m_value - m_above, 0)));
    }

private:
    QScrollBar* m_bar;
    bool m_atBottom;
    int m_value;
    qsizetype m_above = 0;
};

}  // namespace

ResultsBox::ResultsBox(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    // Read-only, yet with a caret the keys can move, and selectable.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(kFlushDelayMs);
    connect(&m_flushTimer, &QTimer::timeout, this, [this] { zol::Guarded([this] { Flush(); }); });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (!m_ownEdit)
            m_caret = -1;
    });
}

QString ResultsBox::Text()
{
    Flush();
    return joined();
}

QString& ResultsBox::joined()
{
    if (m_parts.size() != 1) {
        QString all;
        all.reserve(m_length);
        for (const QString& p : m_parts)
            all += p;
        m_parts.assign(1, std::move(all));
    }
    return m_parts.front();
}

void ResultsBox::SetText(const QString& text)
{
    m_top.clear();
    m_bottom.clear();
    m_atCaret.clear();
    m_flushTimer.stop();
    m_parts.assign(1, text);
    m_length = text.size();
    m_breaks = countBreaks(text);
    m_droppedTop = m_droppedBottom = 0;
    OwnEdit own(m_ownEdit);
    setPlainText(text);
    m_caret = 0;
}

void ResultsBox::SetScrollback(qsizetype maxLines, qsizetype maxChars)
{
    // Applies from the next line on.
    m_scrollback.Set(maxLines, maxChars);
}

QString ResultsBox::DroppedLinesNote(qint64 dropped) const
{
    return m_scrollback.DroppedLinesNote(dropped);
}

void ResultsBox::AddAtTop(const QString& text)
{
    m_parts.push_front(text);
    m_length += text.size();
    // On screen the caret is at or after the insert, so it moves with it.
    if (m_caret >= 0)
        m_caret += text.size();
    m_breaks += countBreaks(text);
    m_top.append(text);
    scheduleFlush();
    keepWithinScrollback(End::Bottom);
}

void ResultsBox::AddAtBottom(const QString& text)
{
    // A caret at the very end moves with an insert there, as on screen.
    if (m_caret == m_length)
        m_caret += text.size();
    m_parts.push_back(text);
    m_length += text.size();
    m_breaks += countBreaks(text);
    m_bottom.append(text);
    scheduleFlush();
    keepWithinScrollback(End::Top);
}

void ResultsBox::InsertAtCaret(const QString& text)
{
    // The caret's model offset is kept through lines added at either end, so
    // it needs no write to the screen unless the user has moved the caret.
    const qsizetype at = m_caret >= 0 ? m_caret : CaretOffset();
    // In place: inserts that follow one another at the caret move only the
    // text after it, not the whole text each time.
    QString& all = joined();
    all.insert(at, text);
    m_length = all.size();
    m_breaks += countBreaks(text);
    m_caret = at + text.size();

    // On the screen, inserts that follow one another are written together:
    // each insert into a long document can cost a pass over all its lines.
    if (m_atCaret.isEmpty())
        m_atCaretScreen = textCursor().position();
    m_atCaret += text;
    scheduleFlush();
    // What goes in at the caret follows what came before it.
    keepWithinScrollback(End::Top);
}

void ResultsBox::ReplaceSelection(const QString& text)
{
    Flush();
    const QTextCursor screen = textCursor();
    if (!screen.hasSelection()) {
        InsertAtCaret(text);
        return;
    }
    const qsizetype from = modelOffset(screen.selectionStart());
    const qsizetype to = modelOffset(screen.selectionEnd());
    QString& all = joined();
    m_breaks += countBreaks(text) - countBreaks(QStringView(all).mid(from, to - from));
    all.replace(from, to - from, text);
    m_length = all.size();

    OwnEdit own(m_ownEdit);
    QTextCursor c(document());
    c.setPosition(screen.selectionStart());
    c.setPosition(screen.selectionEnd(), QTextCursor::KeepAnchor);
    c.insertText(text);
    setTextCursor(c);
    m_caret = from + text.size();
}

qsizetype ResultsBox::CaretOffset()
{
    Flush();
    if (m_caret < 0)
        m_caret = modelOffset(textCursor().position());
    return m_caret;
}

void ResultsBox::Flush()
{
    if (!HasHeldBack())
        return;
    m_flushTimer.stop();
    OwnEdit own(m_ownEdit);
    QTextCursor c(document());
    // First, at the place the caret had on the screen before anything else
    // held back is written.
    if (!m_atCaret.isEmpty()) {
        c.setPosition(m_atCaretScreen);
        c.insertText(m_atCaret);
        // A caret still there moves on behind the text.
        m_atCaret.clear();
    }
    if (!m_bottom.isEmpty()) {
        const KeepView view(verticalScrollBar());
        c.movePosition(QTextCursor::End);
        c.insertText(m_bottom.join(QString()));
        m_bottom.clear();
    }
    if (!m_top.isEmpty()) {
        QString above;
        for (auto it = m_top.crbegin(); it != m_top.crend(); ++it)
            above += *it;
        m_top.clear();
        c.movePosition(QTextCursor::Start);
        c.insertText(above);
    }
}

qsizetype ResultsBox::modelOffset(int screenPosition)
{
    // The screen holds one character for each line break of the model.
    const QString all = Text();
    qsizetype i = 0;
    for (int shown = 0; shown < screenPosition && i < all.size(); ++shown) {
        if (all[i] == QLatin1Char('\r') && i + 1 < all.size() && all[i + 1] == QLatin1Char('\n'))
            ++i;
        ++i;
    }
    return i;
}

void ResultsBox::keepWithinScrollback(End from)
{
    if (m_scrollback.Exceeded(m_breaks, m_length))
        dropOldest(from);
}

void ResultsBox::dropOldest(End from)
{
    // The model and the screen agree line for line once nothing is held
    // back, so the lines can go from both by number.
    Flush();
    QString& all = joined();
    // Down to nine tenths, the note line included, so this is rare.
    const qsizetype keepLines = m_scrollback.KeepLines();
    const qsizetype keepChars = m_scrollback.KeepChars();
    OwnEdit own(m_ownEdit);
    KeepView view(verticalScrollBar());

    if (from == End::Top) {
        // [0, cut) goes: the old note, if it is still the first line, and
        // whole lines after it.
        qsizetype cut = 0;
        qsizetype breaksGone = 0;
        qint64 dropped = m_droppedTop;
        const QString oldNote = DroppedLinesNote(m_droppedTop) + kCrLf;
        if (m_droppedTop > 0 && all.startsWith(oldNote)) {
            cut = oldNote.size();
            breaksGone = 1;
        }
        while (cut < all.size() && (m_breaks - breaksGone > keepLines || all.size() - cut > keepChars)) {
            qsizetype i = cut;
            while (i < all.size() && !isBreak(all[i]))
                ++i;
            if (i < all.size()) {
                i += all[i] == QLatin1Char('\r') && i + 1 < all.size() && all[i + 1] == QLatin1Char('\n') ? 2 : 1;
                ++breaksGone;
            }
            cut = i;
            ++dropped;
        }
        const QTextBlock first = document()->findBlockByNumber(int(breaksGone));
        const int screenCut = cut < all.size() && first.isValid() ? first.position() : document()->characterCount() - 1;
        const QString note = DroppedLinesNote(dropped) + kCrLf;
        all.remove(0, cut);
        all.prepend(note);
        QTextCursor c(document());
        c.setPosition(screenCut, QTextCursor::KeepAnchor);
        c.insertText(note);
        if (m_caret >= 0)
            m_caret = std::max<qsizetype>(m_caret - cut, 0) + note.size();
        m_breaks += 1 - breaksGone;
        m_droppedTop = dropped;
        view.LinesAbove(breaksGone - 1);
    } else {
        // [keep, end) goes: the old note, if it is still the last line, and
        // whole lines before it (a last line without a break among them).
        qsizetype keep = all.size();
        qsizetype breaksGone = 0;
        qint64 dropped = m_droppedBottom;
        const QString oldNote = DroppedLinesNote(m_droppedBottom) + kCrLf;
        if (m_droppedBottom > 0 && all.endsWith(oldNote)) {
            keep -= oldNote.size();
            breaksGone = 1;
        }
        while (keep > 0 && (m_breaks - breaksGone > keepLines || keep > keepChars)) {
            qsizetype i = keep;
            if (isBreak(all[i - 1])) {
                i -= all[i - 1] == QLatin1Char('\n') && i >= 2 && all[i - 2] == QLatin1Char('\r') ? 2 : 1;
                ++breaksGone;
            }
            while (i > 0 && !isBreak(all[i - 1]))
                --i;
            keep = i;
            ++dropped;
        }
        const QTextBlock first = document()->findBlockByNumber(int(m_breaks - breaksGone));
        const int screenKeep = first.isValid() ? first.position() : document()->characterCount() - 1;
        const QString note = DroppedLinesNote(dropped) + kCrLf;
        all.truncate(keep);
        all.append(note);
        QTextCursor c(document());
        c.setPosition(screenKeep);
        c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        c.insertText(note);
        if (m_caret >= keep)
            m_caret = all.size();
        m_breaks += 1 - breaksGone;
        m_droppedBottom = dropped;
    }
    m_length = all.size();
}

void ResultsBox::scheduleFlush()
{
    if (!m_flushTimer.isActive())
        m_flushTimer.start();
}

}  // namespace console
