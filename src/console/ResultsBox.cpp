#include "console/ResultsBox.h"

#include <QTextCursor>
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
    if (m_parts.size() > 1) {
        QString all;
        all.reserve(m_length);
        for (const QString& p : m_parts)
            all += p;
        m_parts.assign(1, all);
    }
    return m_parts.empty() ? QString() : m_parts.front();
}

void ResultsBox::SetText(const QString& text)
{
    m_top.clear();
    m_bottom.clear();
    m_flushTimer.stop();
    m_parts.assign(1, text);
    m_length = text.size();
    OwnEdit own(m_ownEdit);
    setPlainText(text);
    m_caret = 0;
}

void ResultsBox::AddAtTop(const QString& text)
{
    m_parts.push_front(text);
    m_length += text.size();
    // On screen the caret is at or after the insert, so it moves with it.
    if (m_caret >= 0)
        m_caret += text.size();
    m_top.append(text);
    scheduleFlush();
}

void ResultsBox::AddAtBottom(const QString& text)
{
    // A caret at the very end moves with an insert there, as on screen.
    if (m_caret == m_length)
        m_caret += text.size();
    m_parts.push_back(text);
    m_length += text.size();
    m_bottom.append(text);
    scheduleFlush();
}

void ResultsBox::InsertAtCaret(const QString& text)
{
    const qsizetype at = CaretOffset();
    QString all = Text();
    all.insert(at, text);
    m_parts.assign(1, all);
    m_length = all.size();

    OwnEdit own(m_ownEdit);
    QTextCursor c(document());
    c.setPosition(textCursor().position());
    c.insertText(text);
    m_caret = at + text.size();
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
    QString all = Text();
    all.replace(from, to - from, text);
    m_parts.assign(1, all);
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
    if (!m_bottom.isEmpty()) {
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

void ResultsBox::scheduleFlush()
{
    if (!m_flushTimer.isActive())
        m_flushTimer.start();
}

}  // namespace console
