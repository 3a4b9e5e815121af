/*
 * The collection keeps three structures in step: the items and their keys as spelt, in the order
 * they were added, and a hash from each case-folded key to its 0-based position. Add, Remove and
 * Clear change all three together. After a removal, removeAt lowers each stored position above the
 * removed slot so the hash still points at the right items. Calls by index pass through
 * checkedIndex, which turns a 1-based index into a 0-based one.
 */
#include "runtime/ZOLCollection.h"

#include "runtime/AppError.h"

namespace zol {

namespace {
const QString kSource = QStringLiteral("ZOLKernel.ZOLCollection");
}

ZOLCollectionPtr ZOLCollection::New()
{
    return std::make_shared<ZOLCollection>();
}

void ZOLCollection::Add(const QVariant& item, const QString& key)
{
    if (!key.isEmpty()) {
        const QString folded = fold(key);
        if (m_index.contains(folded))
            vb::Raise(vb::ErrDuplicateKey, kSource);
        // The position stored is the one the item takes when it is appended below.
        m_index.insert(folded, int(m_items.size()));
    }
    m_items.append(item);
    m_keys.append(key);
}

QVariant ZOLCollection::Item(const QString& key) const
{
    const auto it = m_index.constFind(fold(key));
    // Empty keys never enter the index, so they raise 5 just like a missing key.
    if (key.isEmpty() || it == m_index.cend())
        vb::Raise(vb::ErrInvalidCall, kSource);
    return m_items.at(*it);
}

QVariant ZOLCollection::Item(int index) const
{
    return m_items.at(checkedIndex(index));
}

bool ZOLCollection::Exists(const QString& key) const
{
    return !key.isEmpty() && m_index.contains(fold(key));
}

void ZOLCollection::Clear()
{
    m_items.clear();
    m_keys.clear();
    m_index.clear();
}

void ZOLCollection::Remove(const QString& key)
{
    const auto it = m_index.constFind(fold(key));
    if (key.isEmpty() || it == m_index.cend())
        vb::Raise(vb::ErrInvalidCall, kSource);
    removeAt(*it);
}

void ZOLCollection::Remove(int index)
{
    removeAt(checkedIndex(index));
}

QString ZOLCollection::Key(int index) const
{
    return m_keys.at(checkedIndex(index));
}

int ZOLCollection::checkedIndex(int index) const
{
    // With 3 items, index 3 gives slot 2, and 0 or 4 raises 9.
    if (index < 1 || index > m_items.size())
        vb::Raise(vb::ErrSubscript, kSource);
    return index - 1;
}

void ZOLCollection::removeAt(int i)
{
    // An item without a key has no entry in the index to drop.
    if (!m_keys.at(i).isEmpty())
        m_index.remove(fold(m_keys.at(i)));
    m_items.removeAt(i);
    m_keys.removeAt(i);
    // Positions after the removed item move down by one.
    for (auto it = m_index.begin(); it != m_index.end(); ++it)
        if (*it > i)
            --*it;
}

ZOLCollectionPtr AsCollection(const QVariant& v)
{
    return v.metaType() == QMetaType::fromType<ZOLCollectionPtr>() ? v.value<ZOLCollectionPtr>() : nullptr;
}

}  // namespace zol
