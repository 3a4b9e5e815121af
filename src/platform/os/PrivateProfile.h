#pragma once
// A reader for Windows profile files ("INI"): "[section]" lines and
// "key=value" lines. Section and key names match without regard to case, the
// first of two equal names wins, values lose their surrounding blanks and one
// pair of enclosing double quotes, as the platform's profile reader did.

#include <QHash>
#include <QString>

namespace zol {

class ProfileFile {
public:
    // Reads the file once; a missing or unreadable file, or one that is no
    // plain file of at most 1 MiB, reads as empty.
    explicit ProfileFile(const QString& path);

    bool exists() const { return m_exists; }
    // The value, or defaultValue when the section or key is missing.
    QString value(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    bool contains(const QString& section, const QString& key) const;

private:
    bool m_exists = false;
    QHash<QString, QHash<QString, QString>> m_sections;  // lower-case names
};

}  // namespace zol
