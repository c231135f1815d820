#pragma once
// Records a signal's arguments on the test's own thread, whichever thread emits it. QSignalSpy
// appends in the emitting thread without a lock, so two workers emitting at once (or one worker
// and the test reading the count) race on its list; here every emission is queued to the test's
// thread and is seen once the test's event loop runs (QTest::qWaitFor, QTest::qWait).
#include <QList>
#include <QObject>
#include <QVariant>

#include <type_traits>

namespace velmora::test {

class ThreadSpy : public QObject {
public:
    template <class Sender, class... Args> ThreadSpy(const Sender *sender, void (Sender::*signal)(Args...)) {
        connect(
            sender, signal, this,
            [this](Args... args) { m_calls.append(QVariantList{QVariant::fromValue(std::decay_t<Args>(args))...}); },
            Qt::QueuedConnection);
    }

    qsizetype count() const { return m_calls.size(); }
    bool empty() const { return m_calls.isEmpty(); }
    const QVariantList &at(qsizetype i) const { return m_calls.at(i); }
    const QVariantList &first() const { return m_calls.first(); }
    const QVariantList &last() const { return m_calls.last(); }
    void clear() { m_calls.clear(); }
    auto begin() const { return m_calls.cbegin(); }
    auto end() const { return m_calls.cend(); }

private:
    QList<QVariantList> m_calls;
};

} // namespace velmora::test
