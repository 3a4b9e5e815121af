#pragma once
// The family's store of named master lists. Names compare without regard to
// case. A value may be "no object" (a null collection): the name is then
// present and its value is that null.

#include <QHash>
#include <QString>
#include <QVariant>

namespace zol {

class MasterListContainer {
public:
    bool Exists(const QString& name) const;
    // An invalid QVariant when nothing is stored under the name.
    QVariant Item(const QString& name) const;
    // Adds the entry or replaces the one stored under the name.
    void SetItem(const QString& name, const QVariant& value);

private:
    QHash<QString, QVariant> m_items;  // folded name -> value
};

}  // namespace zol
