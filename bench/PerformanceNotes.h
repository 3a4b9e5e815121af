#pragma once
// The benchmarks share docs/performance.md: each owns the part from its own
// "# " heading to the next one, and rewrites only that part.

#include <QFile>
#include <QString>

namespace zolbench {

inline bool WriteSection(const QString& path, const QString& heading, const QString& section)
{
    QString text;
    QFile in(path);
    if (in.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(in.readAll());
    in.close();
    const qsizetype at = text.indexOf(heading);
    // The sections of the other benchmarks after this one stay.
    QString rest;
    if (at >= 0) {
        const qsizetype next = text.indexOf(QStringLiteral("\n# "), at + heading.size());
        if (next >= 0)
            rest = text.mid(next + 1);
        text.truncate(at);
    }
    if (!text.isEmpty() && !text.endsWith(QStringLiteral("\n\n")))
        text += text.endsWith(QLatin1Char('\n')) ? QStringLiteral("\n") : QStringLiteral("\n\n");
    text += heading + QLatin1Char('\n') + section;
    if (!rest.isEmpty())
        text += QLatin1Char('\n') + rest;
    QFile out(path);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(text.toUtf8()) >= 0;
}

// The load averages over 1, 5 and 15 minutes, as the kernel gives them.
inline QString LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    const QList<QByteArray> parts = f.readAll().split(' ');
    return QString::fromLatin1(parts.mid(0, 3).join(' '));
}

}  // namespace zolbench
