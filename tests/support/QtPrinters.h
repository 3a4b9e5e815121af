#pragma once
// Qt's text types as text in failure messages, instead of their bytes.
// Every test file sees these (the test targets include this header first):
// a type printed one way in one file and another way in the next would
// break the one-definition rule.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '{';
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0)
            *os << ", ";
        PrintTo(list.at(i), os);
    }
    *os << '}';
}

// Bytes outside printable ASCII as \xNN.
inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    static const char hex[] = "0123456789ABCDEF";
    *os << '"';
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F && c != '\\')
            *os << c;
        else
            *os << "\\x" << hex[u >> 4] << hex[u & 0xF];
    }
    *os << '"';
}
