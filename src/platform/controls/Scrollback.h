#pragma once
// The scrollback of a text box that takes lines without end (the results
// window, the raw-data box, the status window): when the box holds more
// lines or characters than this, its oldest lines go, down to nine tenths of
// the bound so that this happens now and then and not with every line, and
// one line at that end says how many went. Without it a server that talks
// without end took the console's memory line by line. README.md states the
// figures; change them together.

#include <QString>
#include <QtGlobal>

namespace zol {

class Scrollback {
public:
    static constexpr qsizetype DefaultLines = 100'000;
    static constexpr qsizetype DefaultChars = 16'000'000;

    // Keeps room for a few lines besides the note.
    void Set(qsizetype maxLines, qsizetype maxChars);
    qsizetype MaxLines() const { return m_maxLines; }
    qsizetype MaxChars() const { return m_maxChars; }
    bool Exceeded(qsizetype lines, qsizetype chars) const { return lines > m_maxLines || chars > m_maxChars; }
    // What a box keeps of its lines when it drops the oldest, the note line
    // and its break included.
    qsizetype KeepLines() const { return m_maxLines - m_maxLines / 10 - 1; }
    qsizetype KeepChars() const { return m_maxChars - m_maxChars / 10 - 200; }
    // The line that says how many of the oldest lines went.
    QString DroppedLinesNote(qint64 dropped) const;

private:
    qsizetype m_maxLines = DefaultLines;
    qsizetype m_maxChars = DefaultChars;
};

}  // namespace zol
