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

#include <functional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace velmora::library {

template <typename V, typename K = QString> class OrderedMap {
public:
    using KeyType = K;
    using value_type = std::pair<K, V>;
    using const_iterator = typename std::vector<value_type>::const_iterator;
    using iterator = typename std::vector<value_type>::iterator;

    // The stored form of a key.
    static const K &to_key(const K &key) { return key; }
    static K to_key(const QString &key) requires(!std::is_same_v<K, QString>) {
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
    template <typename Q> V &insert_or_assign(const Q &key_, V value) {
        K key = to_key(key_);
        const quint32 h = hash_of(key);
        return insert_hashed(std::move(key), h, std::move(value));
    }
    // The hash of key, its slot asked of memory ahead of an insert_hashed: in a big map the slots
    // outgrow the processor's cache, and a lookup would otherwise wait for memory.
    quint32 prefetch(const K &key) const {
        const quint32 h = hash_of(key);
        if (!m_slots.empty())
            __builtin_prefetch(&m_slots[h & (m_slots.size() - 1)]);
        return h;
    }
    // insert_or_assign of a key whose hash (from prefetch) is known.
    V &insert_hashed(K key, quint32 h, V value) {
        if (const std::size_t at = index_of(key, h); at != NONE) {
            m_items[at].second = std::move(value);
            return m_items[at].second;
        }
        make_room(m_items.size() + 1);
        place(h, m_items.size());
        m_items.emplace_back(std::move(key), std::move(value));
        return m_items.back().second;
    }
    // The value under key, made with V{} first when the key is new.
    template <typename Q> V &operator[](const Q &key_) {
        const K key = to_key(key_);
        if (const std::size_t at = index_of(key, hash_of(key)); at != NONE)
            return m_items[at].second;
        return insert_or_assign(key, V{});
    }
    template <typename Q> const V *find(const Q &key) const {
        const value_type *item = find_item(key);
        return item ? &item->second : nullptr;
    }
    template <typename Q> V *find(const Q &key_) {
        if (m_items.empty())
            return nullptr;
        const K key = to_key(key_);
        const std::size_t at = index_of(key, hash_of(key));
        return at == NONE ? nullptr : &m_items[at].second;
    }
    // The stored key and value under key, or null.
    template <typename Q> const value_type *find_item(const Q &key_) const {
        if (m_items.empty())
            return nullptr;
        const K key = to_key(key_);
        const std::size_t at = index_of(key, hash_of(key));
        return at == NONE ? nullptr : &m_items[at];
    }
    template <typename Q> bool contains(const Q &key) const { return find_item(key) != nullptr; }
    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    void reserve(std::size_t n) {
        m_items.reserve(n);
        make_room(n);
    }
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }
    iterator begin() { return m_items.begin(); }
    iterator end() { return m_items.end(); }

    bool operator==(const OrderedMap &o) const { return m_items == o.m_items; }

private:
    static constexpr std::size_t NONE = std::size_t(-1);

    static quint32 hash_of(const K &key) {
        if constexpr (std::is_same_v<K, QByteArray>)
            return quint32(std::hash<std::string_view>{}(std::string_view(key.constData(), std::size_t(key.size()))));
        else
            return quint32(qHash(key, 0));
    }
    // The item under key (whose hash is h), or NONE.
    std::size_t index_of(const K &key, quint32 h) const {
        if (m_slots.empty())
            return NONE;
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t s = h & mask;; s = (s + 1) & mask) {
            const quint64 slot = m_slots[s];
            if (slot == 0)
                return NONE;
            const std::size_t at = std::size_t(quint32(slot)) - 1;
            if (quint32(slot >> 32) == h && m_items[at].first == key)
                return at;
        }
    }
    void place(quint32 h, std::size_t at) {
        const std::size_t mask = m_slots.size() - 1;
        std::size_t s = h & mask;
        while (m_slots[s] != 0)
            s = (s + 1) & mask;
        m_slots[s] = quint64(h) << 32 | quint64(at + 1);
    }
    // Slots for n items, at most half of them taken.
    void make_room(std::size_t n) {
        if (n * 2 <= m_slots.size())
            return;
        std::size_t size = 16;
        while (size < n * 2)
            size *= 2;
        std::vector<quint64> old = std::move(m_slots);
        m_slots.assign(size, 0);
        for (const quint64 slot : old)
            if (slot != 0)
                place(quint32(slot >> 32), std::size_t(quint32(slot)) - 1);
    }

    std::vector<value_type> m_items;
    // Open addressing over the items: a slot holds the key's hash (high half) and the item's
    // place plus one (low half); 0 marks an empty slot. Eight bytes a slot where a hash node of
    // its own took five times that.
    std::vector<quint64> m_slots;
};

} // namespace velmora::library
