#pragma once
// The songs sent to the DJ program's preparation list today, by path key.
//
// Filled on the GUI thread and from the deck loader's worker thread, so the set is never handed
// out: every add, test and listing holds the set's one lock, and the first use after the local
// date changed starts the day afresh.
#include <QDate>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

namespace velmora::ui {

class PrepMarks {
public:
    // today: the local date now; the system clock unless a test sets another.
    explicit PrepMarks(std::function<QDate()> today = {});

    // Adds the keys (path keys) to today's set.
    void add(const QStringList &keys);
    // True when key was sent today.
    bool contains(const QString &key) const;
    // A copy of today's set.
    QSet<QString> list() const;

    void set_clock(std::function<QDate()> today);

private:
    void renew() const; // holds m_lock

    mutable std::mutex m_lock;
    std::function<QDate()> m_today;
    mutable QDate m_day;
    mutable QSet<QString> m_keys;
};

} // namespace velmora::ui
