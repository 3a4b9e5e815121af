/*
 * Parses a profile file once into lower-cased sections of lower-cased keys, and the lookups
 * lower-case their arguments the same way. Lines before the first section are ignored.
 */
#include "platform/os/PrivateProfile.h"

#include "runtime/FileRead.h"

#include <QFile>

namespace zol {

ProfileFile::ProfileFile(const QString& path)
{
    // A profile holds a few sections of short lines; a device, a FIFO or a
    // file past the bound reads as missing, as an unreadable one does.
    constexpr qint64 kMaxProfileBytes = 1LL << 20;
    QByteArray bytes;
    // A non-empty result from ReadWholeFile leaves the profile missing and empty.
    if (!ReadWholeFile(path, kMaxProfileBytes, bytes).isEmpty())
        return;
    m_exists = true;
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    QHash<QString, QString>* current = nullptr;
    const auto lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const int close = line.indexOf(QLatin1Char(']'));
            // "[Colors] ; x" gives "colors"; with no closing bracket the rest of the line is the
            // name.
            const QString name = line.mid(1, close < 0 ? -1 : close - 1).trimmed().toLower();
            current = &m_sections[name];  // a repeated section adds to the first
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        // Key lines outside a section, and lines without "=", are ignored.
        if (!current || eq < 0)
            continue;
        const QString key = line.left(eq).trimmed().toLower();
        QString val = line.mid(eq + 1).trimmed();
        // "\"a, b\"" becomes "a, b"; a lone quote stays.
        if (val.size() >= 2 && val.startsWith(QLatin1Char('"')) && val.endsWith(QLatin1Char('"')))
            val = val.mid(1, val.size() - 2);
        // The first value of a repeated key is kept.
        if (!current->contains(key))
            current->insert(key, val);
    }
}

QString ProfileFile::value(const QString& section, const QString& key, const QString& defaultValue) const
{
    const auto s = m_sections.constFind(section.trimmed().toLower());
    if (s == m_sections.constEnd())
        return defaultValue;
    const auto k = s->constFind(key.trimmed().toLower());
    return k == s->constEnd() ? defaultValue : *k;
}

bool ProfileFile::contains(const QString& section, const QString& key) const
{
    const auto s = m_sections.constFind(section.trimmed().toLower());
    return s != m_sections.constEnd() && s->contains(key.trimmed().toLower());
}

}  // namespace zol
