/*
 * Turns the text form of a machine-wide store value into a registry type code and the bytes the
 * registry's ANSI functions would return. ParseRegValue picks the type by a case-insensitive
 * prefix (dword:, expand:, hex: or hex(N):), and anything else becomes plain text. MachineRegValue
 * fetches the stored text and passes it on, so a missing value and a malformed one both give
 * nothing.
 */
#include "about/RegistryValue.h"

#include "platform/os/Registry.h"

namespace about {

namespace {

QString unquoted(QString text)
{
    text = text.trimmed();
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        return text.mid(1, text.size() - 2);
    return text;
}

std::optional<QByteArray> hexBytes(const QString& text)
{
    QByteArray out;
    const QString compact = QString(text).remove(QLatin1Char(' '));
    // An empty list gives zero bytes; each part between commas must be one or two hex digits, so
    // "1,ff" gives two bytes and "100" fails.
    if (compact.isEmpty())
        return out;
    for (const QString& part : compact.split(QLatin1Char(','))) {
        bool ok = false;
        const uint byte = part.toUInt(&ok, 16);
        if (!ok || part.size() > 2 || byte > 0xff)
            return std::nullopt;
        out.append(static_cast<char>(byte));
    }
    return out;
}

QByteArray ansiText(const QString& text)
{
    return text.toLatin1() + QByteArray(1, '\0');
}

}  // namespace

std::optional<RegValue> ParseRegValue(const QString& stored)
{
    const QString lower = stored.left(8).toLower();
    if (lower.startsWith(QLatin1String("dword:"))) {
        bool ok = false;
        const QString digits = stored.mid(6).trimmed();
        const quint32 n = digits.toUInt(&ok, 16);
        if (!ok || digits.size() > 8)
            return std::nullopt;
        QByteArray data(4, '\0');
        // Little-endian: dword:0000001e gives the bytes 1e 00 00 00.
        for (int i = 0; i < 4; ++i)
            data[i] = static_cast<char>((n >> (8 * i)) & 0xff);
        return RegValue{REG_DWORD, data};
    }
    if (lower.startsWith(QLatin1String("expand:")))
        return RegValue{REG_EXPAND_SZ, ansiText(unquoted(stored.mid(7)))};
    if (lower.startsWith(QLatin1String("hex:"))) {
        const auto bytes = hexBytes(stored.mid(4));
        if (!bytes)
            return std::nullopt;
        return RegValue{REG_BINARY, *bytes};
    }
    if (lower.startsWith(QLatin1String("hex("))) {
        const int close = stored.indexOf(QLatin1String("):"));
        bool ok = false;
        // The digits between "hex(" and "):" are read in hexadecimal; without "):" or with no
        // digits, ok stays false and nothing is returned.
        const int type = close > 4 ? stored.mid(4, close - 4).toInt(&ok, 16) : 0;
        if (!ok)
            return std::nullopt;
        const auto bytes = hexBytes(stored.mid(close + 2));
        if (!bytes)
            return std::nullopt;
        return RegValue{type, *bytes};
    }
    return RegValue{REG_SZ, ansiText(stored)};
}

std::optional<RegValue> MachineRegValue(const QString& keyPath, const QString& valueName)
{
    const std::optional<QString> stored = zol::registry::MachineValue(keyPath, valueName);
    if (!stored)
        return std::nullopt;
    return ParseRegValue(*stored);
}

}  // namespace about
