/*
 * Stands in for the program behind a settings dialog, so tests can drive the pages and read back
 * what was asked for. Fake::hooks() builds a Hooks whose callbacks point back into the Fake:
 * actions land in calls, and getters answer from fields the test sets. The free functions then
 * find widgets by their text with direction marks removed, since labels may begin with one.
 * settle() is for work that goes through the global thread pool and returns by the event loop. The
 * Fake must stay alive and at the same address as long as its hooks are in use.
 */
#pragma once
// A recording fake of the shell's settings hooks, and helpers that find a settings page's cards,
// buttons and lines by the texts the DJ sees.
#include "core/settings.h"
#include "tools/settings_dialog.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QThreadPool>

#include <functional>
#include <map>
#include <optional>

namespace velmora::settingstest {

using namespace velmora::tools::settings_dialog;

// Every hook present; each call is written down ("calibrate:1", "heb_start:normal", ...). The
// answers of the getters are fields a test may change; background reloads end at once unless
// hold_reloads, then when the test calls finish_reloads.
struct Fake {
    QStringList calls;
    // Runs after the call is in the list, so it can look at the newest record. A callback that
    // itself uses a recording hook comes back in here.
    std::function<void()> on_call;       // after each record
    core::jsonvalue::Value seen_on_disk; // free for a test's on_call

    bool auto_ok = true;
    bool spots = true;
    bool spots_throw = false;
    bool conflict = false;
    bool no_sources = false;
    bool terms = true;
    QString hotkey = QStringLiteral("Ctrl+Space");
    QString dj_key = QStringLiteral("Tab");
    std::optional<NowPlayingState> now;
    std::optional<QString> undo;
    std::function<void()> on_forget;
    int review_files = 0;
    qint64 review_bytes = 0;
    RbStatus rb;
    bool hold_reloads = false;
    // Completions kept back while hold_reloads is true, in the order the reloads were asked for.
    std::vector<std::function<void()>> held;
    QList<library::TraktorFolder> folders;
    std::optional<QString> collection;
    std::optional<library::ChoiceMismatch> mismatch;
    QList<TelegramChat> chats;
    QHash<qint64, std::pair<qint64, qint64>> coverage;
    std::map<qint64, int> chat_depth;
    bool syncing = false;
    QString auto_dir = QStringLiteral("/nowhere/Velmora - טלגרם");
    // Set this and scanned before the work that reads them starts, or after settle(). Their hooks
    // don't call record(), which has no lock around calls.
    QString folder_problem; // read on a worker thread
    bool scanned = true;    // read on a worker thread
    QObject *update_context = nullptr;
    // The last callback given to check_update. A test calls it to play the updater's answer, while
    // update_context is borrowed and may dangle once its owner is gone.
    std::function<void(const QString &)> update_write;

    void record(const QString &call) {
        calls << call;
        if (on_call)
            on_call();
    }
    // Matches whole entries: count("calibrate:1") does not include "calibrate:2", and
    // count("calibrate") finds neither.
    int count(const QString &call) const { return int(calls.count(call)); }
    void finish_reloads() {
        // The list is moved out first because a completion may start another reload, and a push
        // into held during the loop would break the iteration. Such a new reload waits for the
        // next finish_reloads().
        auto now = std::move(held);
        held.clear();
        for (auto &done : now)
            done();
    }

    // auto_ok, terms and no_sources are read here, once, so set them before calling. The fields
    // used inside the callbacks are read at each call and can change while a dialog is open.
    Hooks hooks() {
        Hooks h;
        // Keeps the bare pointer, not a copy of the text, so pass string literals.
        const auto act = [this](const char *name) { return [this, name] { record(QLatin1String(name)); }; };
        h.auto_ok = auto_ok;
        h.update_hint = act("update_hint");
        h.forget_spots = [this] {
            record(QStringLiteral("forget_spots"));
            if (on_forget)
                on_forget();
        };
        h.has_spots = [this] {
            record(QStringLiteral("has_spots"));
            // The record comes before the throw, so a failed look is counted too.
            if (spots_throw)
                throw std::runtime_error("spots unreadable");
            return spots;
        };
        h.calibrate = [this](int deck) { record(QStringLiteral("calibrate:%1").arg(deck)); };
        h.tag_key = true;
        h.nowplaying = [this] { return now; };
        h.refresh_now = act("refresh_now");
        TelegramHooks tg;
        tg.open = act("tg_open");
        tg.sync = act("tg_sync");
        tg.chats = [this] {
            record(QStringLiteral("chats"));
            return chats;
        };
        tg.coverage = [this] { return coverage; };
        tg.depth = [this](qint64 id) {
            const auto it = chat_depth.find(id);
            // A chat without an entry gets 1095 days, three times 365, which is one of the choices
            // in depths below. With chat_depth {7: 365}, chat 7 answers 365 and chat 8 answers
            // 1095.
            return it == chat_depth.end() ? 1095 : it->second;
        };
        // Writes the choice down without storing it: depth keeps its old answer until the test
        // changes chat_depth.
        tg.set_depth = [this](qint64 id, int days) { record(QStringLiteral("set_depth:%1:%2").arg(id).arg(days)); };
        tg.syncing = [this] { return syncing; };
        tg.depths = {{365, QStringLiteral("שנה אחורה")},
                     {730, QStringLiteral("שנתיים אחורה")},
                     {1095, QStringLiteral("3 שנים אחורה")},
                     {1825, QStringLiteral("5 שנים אחורה")},
                     {0, QStringLiteral("הכל — מההודעה הראשונה בקבוצה")}};
        // When false the hook stays an empty std::function, which is how the dialog sees that it
        // is absent. open_source works the same way with no_sources.
        if (terms)
            tg.terms = act("tg_terms");
        tg.open_guide = act("tg_guide");
        tg.auto_dir = [this] { return auto_dir; };
        tg.folder_problem = [this](const QString &) { return folder_problem; };
        // Copies tg, so anything set on tg after this line would not reach h.
        h.telegram = tg;
        h.heb_lib = HebrewHooks{[this](const QString &d) { record(QStringLiteral("heb_start:") + d); },
                                [this] {
                                    record(QStringLiteral("undo_label"));
                                    return undo;
                                },
                                act("heb_undo")};
        h.dups = DuplicateHooks{act("dups_search"),
                                [this] {
                                    record(QStringLiteral("waiting"));
                                    return std::pair<int, qint64>(review_files, review_bytes);
                                },
                                act("dups_open"), act("dups_undo"), act("dups_delete")};
        h.rescan = act("rescan");
        h.reset_position = act("reset_position");
        h.rb_status = [this] {
            record(QStringLiteral("rb_status"));
            return rb;
        };
        // Shared by both reloads. Without hold_reloads, done runs inside the call itself, before
        // the caller gets control back.
        const auto background = [this](const char *name) {
            return [this, name](std::function<void()> done) {
                record(QLatin1String(name));
                if (hold_reloads)
                    held.push_back(std::move(done));
                else
                    done();
            };
        };
        h.rb_reload = background("rb_reload");
        h.sources_reload = background("sources_reload");
        h.traktor_folders = [this] { return folders; };
        h.find_collection = [this] { return collection; };
        h.choice_mismatch = [this] { return mismatch; };
        h.is_scanned = [this](const QString &) { return QVariant(scanned); };
        if (!no_sources)
            h.open_source = [this](const QString &source) { record(QStringLiteral("open_source:") + source); };
        h.bug = act("bug");
        h.privacy = act("privacy");
        h.perf_panel = [] {
            // A new label without a parent on every call; the caller has to take ownership.
            auto *panel = new QLabel(QStringLiteral("‏לוח הביצועים"));
            panel->setObjectName(QStringLiteral("cardText"));
            return panel;
        };
        h.check_update = [this](QObject *context, std::function<void(const QString &)> write) {
            record(QStringLiteral("check_update"));
            update_context = context;
            update_write = std::move(write);
        };
        h.keys.hotkey_label = [this] {
            record(QStringLiteral("hotkey_label"));
            return hotkey;
        };
        h.keys.set_hotkey = [this](const QString &spec) {
            // Accepts any spec, even when conflict is true, and hotkey_label gives the new text
            // from then on. "ctrl+f5" is shown as "Ctrl+F5".
            hotkey = hotkeys_label(spec);
            return true;
        };
        h.keys.hotkey_pause = [](bool) {};
        h.keys.hotkey_conflict = [this](const QString &) { return conflict; };
        h.keys.dj_key_label = [this] { return dj_key; };
        h.keys.set_dj_key = [this](const QString &spec) {
            dj_key = hotkeys_label(spec);
            return true;
        };
        h.set_hotkey_on = [this](bool on) { record(QStringLiteral("set_hotkey_on:%1").arg(on ? 1 : 0)); };
        h.set_dj_key_on = [this](bool on) { record(QStringLiteral("set_dj_key_on:%1").arg(on ? 1 : 0)); };
        h.selfcheck = act("selfcheck");
        h.help = act("help");
        h.quit = act("quit");
        h.autostart = [this](bool on) { record(QStringLiteral("autostart:%1").arg(on ? 1 : 0)); };
        h.open_store_startup = act("open_store_startup");
        return h;
    }

    // "ctrl+alt+k" -> "Ctrl+Alt+K": enough of a label for the fake.
    static QString hotkeys_label(const QString &spec) {
        QStringList parts = spec.split(QLatin1Char('+'));
        for (QString &p : parts)
            p = p.size() == 1 ? p.toUpper() : p.left(1).toUpper() + p.mid(1);
        return parts.join(QLatin1Char('+'));
    }
};

// Drops one leading right-to-left mark (U+200F), which is invisible but would make a comparison
// with plain text fail.
inline QString bare(QString text) {
    if (text.startsWith(QChar(0x200F)))
        text.remove(0, 1);
    return text;
}

inline int page_index(const SettingsDialog &w, const QString &name) {
    for (std::size_t i = 0; i < w.page_names.size(); ++i)
        if (w.page_names[i] == name)
            return int(i);
    return -1;
}

// The card whose title reads title, or null.
inline QFrame *card_of(QWidget &page, const QString &title) {
    for (QLabel *l : page.findChildren<QLabel *>(QStringLiteral("cardTitle")))
        if (bare(l->text()) == title)
            return qobject_cast<QFrame *>(l->parentWidget());
    return nullptr;
}

// The titles of the page's cards, top to bottom.
inline QStringList card_titles(QWidget &page) {
    QStringList out;
    // The order is that of the object tree, not of positions on screen.
    for (QLabel *l : page.findChildren<QLabel *>(QStringLiteral("cardTitle")))
        out << bare(l->text());
    return out;
}

// The texts of the labels of a card that are not hidden.
inline QStringList card_texts(QWidget &page, const QString &title) {
    QStringList out;
    if (QFrame *c = card_of(page, title))
        for (QLabel *l : c->findChildren<QLabel *>())
            if (!l->isHidden())
                out << l->text();
    return out;
}

// The push button labelled text (a trailing "…" aside), else the first button of the card titled text.
inline QPushButton *push_button(QWidget &page, QString text) {
    while (text.endsWith(QChar(0x2026)))
        text.chop(1);
    for (QPushButton *b : page.findChildren<QPushButton *>())
        if (bare(b->text()) == text)
            return b;
    // Reached when no button has this text, so a card's title can stand for its button. Null if
    // there is no such card or it has no push button.
    if (QFrame *c = card_of(page, text))
        return c->findChild<QPushButton *>();
    return nullptr;
}

inline QRadioButton *radio(QWidget &page, const QString &label) {
    for (QRadioButton *r : page.findChildren<QRadioButton *>())
        if (bare(r->text()) == label)
            return r;
    return nullptr;
}

inline QByteArray file_bytes(const core::settings::Settings &s) {
    QFile f(s.path());
    // A file that can't be opened gives the same empty result as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Lets the looks at the disk end and their answers arrive.
inline void settle() {
    // Several rounds, because handling one answer may start another job. Each round waits for the
    // workers first, then delivers what they posted. waitForDone() has no time limit here, so a
    // job that never ends hangs the test.
    for (int i = 0; i < 6; ++i) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QTest::qWait(5);
    }
}

} // namespace velmora::settingstest
