#pragma once
// A scripted stand-in for the Telegram source as the connect window sees it. Each step is
// recorded; it answers with the next scripted result for its kind (after a turn of the event
// loop, like the source; answers_on_the_way counts those not yet handed over), or stays pending
// until the test answers it. A cancelled step is never
// answered, unless the test forces a late answer to see that the window drops it.
#include "telegram/tg_dialog.h"

#include <QHash>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <memory>
#include <vector>

namespace velmora::tgtest {

using telegram::tg_dialog::Chat;
using telegram::tg_dialog::Chats;
using telegram::tg_dialog::StepDone;
using telegram::tg_dialog::StepId;
using telegram::tg_dialog::StepResult;

inline StepResult said(const QString &text) {
    StepResult r;
    r.text = text;
    return r;
}
inline StepResult signed_in(bool yes) {
    StepResult r;
    r.authorized = yes;
    return r;
}
inline StepResult listed(Chats groups) {
    StepResult r;
    r.groups = std::move(groups);
    return r;
}
inline StepResult refused(telegram::telegram_source::Fault kind, const QString &message = QStringLiteral("refused")) {
    StepResult r;
    r.error = telegram::telegram_source::Error{kind, message, 0};
    return r;
}

class FakeAccount : public telegram::tg_dialog::Account {
public:
    // Answers of every fake account queued for a window and not yet handed to it (GUI thread).
    static int &answers_on_the_way() {
        static int n = 0;
        return n;
    }

    struct Step {
        StepId id = 0;
        QString kind; // "is_authorized", "send_code", ...
        QStringList args;
        QPointer<QObject> context;
        StepDone done;
        bool cancelled = false;
        bool answered = false;
    };

    // Results given in turn to the steps of a kind; a kind without one leaves its steps pending.
    QHash<QString, std::deque<StepResult>> script;
    std::vector<Step> steps;
    Chats stored;
    int chat_changes = 0;

    void then(const QString &kind, StepResult result) { script[kind].push_back(std::move(result)); }

    // The steps of a kind, in order.
    std::vector<const Step *> of(const QString &kind) const {
        std::vector<const Step *> out;
        for (const Step &s : steps)
            if (s.kind == kind)
                out.push_back(&s);
        return out;
    }
    int count(const QString &kind) const { return int(of(kind).size()); }
    const Step *last(const QString &kind) const {
        const auto all = of(kind);
        return all.empty() ? nullptr : all.back();
    }
    const Step *pending() const {
        for (const Step &s : steps)
            if (!s.answered && !s.cancelled)
                return &s;
        return nullptr;
    }

    // Answers the newest unanswered step of kind; force answers it even when it was cancelled.
    // False when there was none to answer.
    bool answer(const QString &kind, const StepResult &result, bool force = false) {
        for (auto it = steps.rbegin(); it != steps.rend(); ++it)
            if (it->kind == kind && !it->answered && (force || !it->cancelled)) {
                deliver(*it, result);
                return true;
            }
        return false;
    }

    // Telegram renewed the QR link.
    void renew_link(const QString &link) {
        for (auto &[context, fn] : m_watchers)
            if (context)
                fn(link);
    }

    StepId is_authorized(QObject *c, StepDone d, int) override {
        return start(QStringLiteral("is_authorized"), {}, c, d);
    }
    StepId send_code(const QString &phone, QObject *c, StepDone d, int) override {
        return start(QStringLiteral("send_code"), {phone}, c, d);
    }
    StepId sign_in(const QString &phone, const QString &code, QObject *c, StepDone d, int) override {
        return start(QStringLiteral("sign_in"), {phone, code}, c, d);
    }
    StepId sign_in_password(const QString &password, QObject *c, StepDone d, int) override {
        return start(QStringLiteral("sign_in_password"), {password}, c, d);
    }
    StepId qr_start(QObject *c, StepDone d, int) override { return start(QStringLiteral("qr_start"), {}, c, d); }
    StepId qr_wait(QObject *c, StepDone d, int) override { return start(QStringLiteral("qr_wait"), {}, c, d); }
    StepId list_groups(QObject *c, StepDone d, int) override { return start(QStringLiteral("list_groups"), {}, c, d); }
    void cancel(StepId id) override {
        for (Step &s : steps)
            if (s.id == id)
                s.cancelled = true;
    }
    void watch_qr_link(QObject *context, std::function<void(const QString &)> fn) override {
        m_watchers.emplace_back(QPointer<QObject>(context), std::move(fn));
    }
    Chats chats() const override { return stored; }
    void set_chats(const Chats &chats) override { stored = chats; }
    void chat_changed() override { ++chat_changes; }

private:
    StepId start(const QString &kind, QStringList args, QObject *context, StepDone done) {
        Step s;
        s.id = m_next++;
        s.kind = kind;
        s.args = std::move(args);
        s.context = context;
        s.done = std::move(done);
        steps.push_back(std::move(s));
        auto queued = script.find(kind);
        if (queued != script.end() && !queued->empty()) {
            StepResult result = queued->front();
            queued->pop_front();
            const StepId id = steps.back().id;
            QTimer::singleShot(0, context, [this, id, result, flight = in_flight()] {
                for (Step &st : steps)
                    if (st.id == id && !st.cancelled && !st.answered)
                        deliver(st, result);
            });
        }
        return steps.back().id;
    }
    void deliver(Step &s, const StepResult &result) {
        s.answered = true;
        if (!s.context)
            return; // like the source: nothing runs once the context is gone
        QMetaObject::invokeMethod(
            s.context, [done = s.done, result, flight = in_flight()] { done(result); }, Qt::QueuedConnection);
    }
    // A mark carried by an answer on its way to the window: counted while it lives, so also when
    // its context goes before it runs and Qt drops it unrun.
    static std::shared_ptr<void> in_flight() {
        ++answers_on_the_way();
        return std::shared_ptr<void>(nullptr, [](void *) { --answers_on_the_way(); });
    }

    StepId m_next = 1;
    std::vector<std::pair<QPointer<QObject>, std::function<void(const QString &)>>> m_watchers;
};

} // namespace velmora::tgtest
