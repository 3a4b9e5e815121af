#pragma once
// Text a peer chose, made safe for a log line or a terminal: control
// characters (ESC, line breaks, ...) become \xNN, and the quote and the
// backslash are escaped, so a peer can neither forge a line nor steer the
// terminal, and a quoted field always ends where the log says it does.
// Log lines are put together by concatenation (or one multi-argument arg),
// never by chained arg calls, so a "%1" in peer text stays text.

#include <QString>
#include <QStringView>

namespace zol {

// Appends the first maxChars characters of text (all of it when negative),
// escaped, to out, without a copy of the whole: a field of megabytes costs
// what its start takes.
inline void AppendEscapedLogText(QString& out, QStringView text, qsizetype maxChars = -1)
{
    if (maxChars >= 0 && text.size() > maxChars)
        text = text.first(maxChars);
    out.reserve(out.size() + text.size());
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u < 0xA0)) {
            static const char hex[] = "0123456789abcdef";
            out += QLatin1String("\\x");
            out += QLatin1Char(hex[u >> 4]);
            out += QLatin1Char(hex[u & 0xF]);
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('"')) {
            out += QLatin1Char('\\');
            out += c;
        } else {
            out += c;
        }
    }
}

inline QString EscapedLogText(QStringView text)
{
    QString out;
    AppendEscapedLogText(out, text);
    return out;
}

}  // namespace zol
