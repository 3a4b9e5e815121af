/*
 * Keys are case-folded on every store and lookup, so "Rates" and "RATES" name the same entry.
 */
#include "platform/kernel/MasterListContainer.h"

namespace zol {

bool MasterListContainer::Exists(const QString& name) const
{
    return m_items.contains(name.toCaseFolded());
}

QVariant MasterListContainer::Item(const QString& name) const
{
    return m_items.value(name.toCaseFolded());
}

void MasterListContainer::SetItem(const QString& name, const QVariant& value)
{
    m_items.insert(name.toCaseFolded(), value);
}

}  // namespace zol
