/*
 * Keeps a set of keys for a single day: add, contains and list take the lock, then call renew,
 * which empties the set once the date has moved on.
 */
#include "ui/prepmarks.h"

#include <utility>

namespace velmora::ui {

PrepMarks::PrepMarks(std::function<QDate()> today) { set_clock(std::move(today)); }

void PrepMarks::set_clock(std::function<QDate()> today) {
    std::lock_guard lock(m_lock);
    // An empty function falls back to the system date, so renew can call m_today unchecked.
    m_today = today ? std::move(today) : [] { return QDate::currentDate(); };
    m_day = m_today();
}

void PrepMarks::renew() const {
    const QDate today = m_today();
    if (today != m_day) {
        m_day = today;
        m_keys.clear();
    }
}

void PrepMarks::add(const QStringList &keys) {
    std::lock_guard lock(m_lock);
    renew();
    for (const QString &k : keys)
        m_keys.insert(k);
}

bool PrepMarks::contains(const QString &key) const {
    std::lock_guard lock(m_lock);
    renew();
    return m_keys.contains(key);
}

QSet<QString> PrepMarks::list() const {
    std::lock_guard lock(m_lock);
    renew();
    return m_keys;
}

} // namespace velmora::ui
