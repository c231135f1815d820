#pragma once
// A map that keeps its keys in the order they were first inserted.
//
// The library's maps from a path key to data (Traktor's collection, the other DJ programs'
// tracks, playlist names) must keep file order: the snapshot lists songs in that order. A
// replaced value keeps its key's original place.
//
// Keys are given as QString; a map whose keys are only compared (the path keys of a DJ program's
// songs, one per song) may keep them as UTF-8 (K = QByteArray), half the memory of most paths.
#include <QByteArray>
#include <QHash>
#include <QString>

#include <type_traits>
#include <utility>
#include <vector>

namespace velmora::library {

template <typename V, typename K = QString>
class OrderedMap {
public:
    using key_type = K;
    using value_type = std::pair<K, V>;
    using const_iterator = typename std::vector<value_type>::const_iterator;
    using iterator = typename std::vector<value_type>::iterator;

    // The stored form of a key.
    static const K &to_key(const K &key) { return key; }
    static K to_key(const QString &key)
        requires(!std::is_same_v<K, QString>)
    {
        // Exactly as long as the text: QString::toUtf8 keeps room for three bytes a letter.
        const char16_t *p = reinterpret_cast<const char16_t *>(key.constData());
        QByteArray out(key.size(), Qt::Uninitialized);
        for (qsizetype i = 0; i < key.size(); ++i) {
            if (p[i] >= 0x80) {
                out = key.toUtf8();
                out.squeeze();
                return out;
            }
            out[i] = char(p[i]);
        }
        return out;
    }

    // Stores value under key; an existing key keeps its place and gets the new value.
    template <typename Q>
    V &insert_or_assign(const Q &key_, V value) {
        const K key = to_key(key_);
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
    template <typename Q>
    V &operator[](const Q &key_) {
        const K key = to_key(key_);
        auto it = m_index.constFind(key);
        if (it != m_index.constEnd())
            return m_items[*it].second;
        return insert_or_assign(key, V{});
    }
    template <typename Q>
    const V *find(const Q &key) const {
        auto it = m_index.constFind(to_key(key));
        return it == m_index.constEnd() ? nullptr : &m_items[*it].second;
    }
    template <typename Q>
    V *find(const Q &key) {
        auto it = m_index.constFind(to_key(key));
        return it == m_index.constEnd() ? nullptr : &m_items[*it].second;
    }
    // The stored key and value under key, or null.
    template <typename Q>
    const value_type *find_item(const Q &key) const {
        auto it = m_index.constFind(to_key(key));
        return it == m_index.constEnd() ? nullptr : &m_items[*it];
    }
    template <typename Q>
    bool contains(const Q &key) const {
        return m_index.contains(to_key(key));
    }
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
    QHash<K, std::size_t> m_index;
};

} // namespace velmora::library
