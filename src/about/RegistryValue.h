#pragma once
// Typed values of the machine-wide registry store (docs/registry.md). The
// INI file holds every value as text; a prefix gives the value another type,
// as the registry's export files spell them:
//   name="text"             a text (type 1)
//   name=expand:"text"      a text whose %NAME% references are expanded by
//                           the reader that asks for it (type 2)
//   name=dword:0000001e     a 32-bit number in hexadecimal (type 4)
//   name=hex:01,02,ff       bytes (type 3)
//   name=hex(N):01,00       bytes of the type N in hexadecimal (7: several
//                           texts, each ended by a NUL, the list by another)
// Texts are stored as the registry's ANSI functions returned them: single-
// byte characters followed by their terminating NUL. A text that itself
// begins with one of the prefixes cannot be stored.

#include <QByteArray>
#include <QStringList>
#include <QString>
#include <optional>

namespace about {

enum RegType : int {
    REG_SZ = 1, REG_EXPAND_SZ = 2, REG_BINARY = 3, REG_DWORD = 4, REG_MULTI_SZ = 7,
};

struct RegValue {
    int type = REG_SZ;
    QByteArray data;  // the stored bytes, terminators included
};

// Parses one stored value; nothing when its hexadecimal form is malformed.
std::optional<RegValue> ParseRegValue(const QString& stored);

// The value of a key path under the machine-wide store; nothing when the
// store, the key or the value is missing or the value is malformed.
std::optional<RegValue> MachineRegValue(const QString& keyPath, const QString& valueName);

}  // namespace about
