/*
 * Sets the scrollback bounds and words the note that replaces the dropped lines.
 */
#include "platform/controls/Scrollback.h"

#include <algorithm>

namespace zol {

void Scrollback::Set(qsizetype maxLines, qsizetype maxChars)
{
    // The floors keep the kept sizes positive: 10 lines keep 10 − 1 − 1 = 8, and 1000 characters
    // keep 1000 − 100 − 200 = 700.
    m_maxLines = std::max<qsizetype>(maxLines, 10);
    m_maxChars = std::max<qsizetype>(maxChars, 1000);
}

QString Scrollback::DroppedLinesNote(qint64 dropped) const
{
    return QStringLiteral("(%1 older lines removed: this box keeps at most %2 lines, %3 characters)")
        .arg(dropped)
        .arg(m_maxLines)
        .arg(m_maxChars);
}

}  // namespace zol
