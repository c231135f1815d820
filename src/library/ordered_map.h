#pragma once
// A map that keeps its keys in the order they were first inserted.
//
// The library's maps from a path key to data (Traktor's collection, the other DJ programs'
// tracks, playlist names) must keep file order: the snapshot lists songs in that order. A
// replaced value keeps its key's original place.
#include <QHash>
#include <QString>

#include <utility>
#include <vector>

namespace velmora::library {

template <typename V>
class OrderedMap {
public:
    using value_type = std::pair<QString, V>;
    using const_iterator = typename std::vector<value_type>::const_iterator;
    using iterator = typename std::vector<value_type>::iterator;

    // Stores value under key; an existing key keeps its place and gets the new value.
    V &insert_or_assign(const QString &key, V value) {
        auto it = m_index.constFind(key);
        if (it != m_index.constEnd()) {
            m_items[*it].second = std::move(value);
            return m_items[*it].second;
        }
        m_index.insert(key, m_items.size());
        m_items.emplace_back(key, std::move(value));
        return m_items.back().second;
    }
    // The value under key, made with V{} first when the key is new.
    V &operator[](const QString &key) {
        auto it = m_index.constFind(key);
        if (it != m_index.constEnd())
            return m_items[*it].second;
        return insert_or_assign(key, V{});
    }
    const V *find(const QString &key) const {
        auto it = m_index.constFind(key);
        return it == m_index.constEnd() ? nullptr : &m_items[*it].second;
    }
    V *find(const QString &key) {
        auto it = m_index.constFind(key);
        return it == m_index.constEnd() ? nullptr : &m_items[*it].second;
    }
    // The stored key and value under key, or null.
    const value_type *find_item(const QString &key) const {
        auto it = m_index.constFind(key);
        return it == m_index.constEnd() ? nullptr : &m_items[*it];
    }
    bool contains(const QString &key) const { return m_index.contains(key); }
    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    void reserve(std::size_t n) {
        m_items.reserve(n);
        m_index.reserve(qsizetype(n));
    }
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }
    iterator begin() { return m_items.begin(); }
    iterator end() { return m_items.end(); }

    bool operator==(const OrderedMap &o) const { return m_items == o.m_items; }

private:
    std::vector<value_type> m_items;
    QHash<QString, std::size_t> m_index;
};

} // namespace velmora::library
