#pragma once
// The kernel library's keyed collection: items in the order they were added,
// each with an optional key. Keys compare without regard to case and keep
// the spelling they were added with. Collections are objects, shared by
// reference: whoever holds one sees what anyone else does to it.

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace zol {

class ZOLCollection;
using ZOLCollectionPtr = std::shared_ptr<ZOLCollection>;

class ZOLCollection {
public:
    ZOLCollection() = default;
    ZOLCollection(const ZOLCollection&) = delete;
    ZOLCollection& operator=(const ZOLCollection&) = delete;

    static ZOLCollectionPtr New();

    // An empty key adds the item without a key. A key already present
    // (in any case) raises 457.
    void Add(const QVariant& item, const QString& key = {});

    // A key not present raises 5; an index outside 1..Count raises 9.
    QVariant Item(const QString& key) const;
    QVariant Item(int index) const;
    bool Exists(const QString& key) const;
    int Count() const { return int(m_items.size()); }

    void Clear();
    void Remove(const QString& key);
    void Remove(int index);

    // The key of the item at a 1-based index as it was spelt when added;
    // empty for an item added without a key.
    QString Key(int index) const;
    // The keys of all items in order (empty texts for items without a key).
    QStringList Keys() const { return m_keys; }

    // Enumeration over the items, in the order they were added.
    QList<QVariant>::const_iterator begin() const { return m_items.cbegin(); }
    QList<QVariant>::const_iterator end() const { return m_items.cend(); }

private:
    static QString fold(const QString& key) { return key.toCaseFolded(); }
    int checkedIndex(int index) const;  // 1-based in, 0-based out
    void removeAt(int i);

    QList<QVariant> m_items;
    QStringList m_keys;
    QHash<QString, int> m_index;  // folded key -> 0-based position
};

// The collection a variant holds; nullptr when it holds none.
ZOLCollectionPtr AsCollection(const QVariant& v);

}  // namespace zol

Q_DECLARE_METATYPE(zol::ZOLCollectionPtr)
