// The search shortcut and the DJ key: their texts, hooks and the DJ key's watch.
#include "app/shell.h"

#include "core/djsoft.h"
#include "core/guard.h"
#include "core/log.h"
#include "core/settings.h"
#include "platform/sysutil.h"
#include "text/hotkeys.h"
#include "ui/searchpopup.h"

#include <QApplication>
#include <QWidget>

namespace velmora::app {

using log::lcVelmora;

namespace {

const char *word(bool b) { return b ? "True" : "False"; }

// A log record with its traceback: the message, then the failure's type and message.
void log_failure(const char *what, std::exception_ptr e) {
    qCCritical(lcVelmora).noquote() << QString::fromUtf8(what) + QLatin1Char('\n') + guard::describe(e).text();
}

} // namespace

QString Shell::keys_text() const {
    QStringList parts;
    if (settings.get(QStringLiteral("hotkey_on")).to_bool(true))
        parts << hotkeys::label(settings.get(QStringLiteral("hotkey")).to_string());
    if (settings.get(QStringLiteral("dj_key_on")).to_bool(true)) {
        QString dj = settings.get(QStringLiteral("dj_key")).to_string();
        if (dj.isEmpty())
            dj = hotkeys::DJ_KEY_DEFAULT;
        parts << hotkeys::label(dj, hotkeys::DJ_KEY_DEFAULT);
    }
    const QString text = parts.join(QStringLiteral(" או "));
    return text.isEmpty() ? QStringLiteral("האייקון") : text;
}

QString Shell::hotkey_label() const { return hotkeys::label(hk->spec()); }

bool Shell::set_hotkey(const QString &given) {
    const QString spec = hotkeys::normal(given);
    if (!hotkeys::global_ok(spec))
        return false;
    if (active && settings.get(QStringLiteral("hotkey_on")).to_bool(true)) {
        if (!hk->change(spec))
            return false;
    } else {
        hk->set_spec(spec);
    }
    settings.set(QStringLiteral("hotkey"), spec);
    refresh_keys_texts();
    qCInfo(lcVelmora, "search shortcut: %s", qUtf8Printable(spec));
    return true;
}

void Shell::hotkey_pause(bool on) {
    paused = on;
    if (on) {
        hk->unregister();
        dj_key->unregister();
    } else if (active && settings.get(QStringLiteral("hotkey_on")).to_bool(true)) {
        hk->register_();
    }
    dj_watch_refresh();
}

void Shell::set_hotkey_on(bool on) {
    settings.set(QStringLiteral("hotkey_on"), on);
    if (!on)
        hk->unregister();
    else if (active)
        hk->register_();
    refresh_keys_texts();
}

void Shell::on_dj_key() {
    if (popup->isVisible() && popup->isActiveWindow()) {
        popup->cycle_mode(); // the next suggestion mode, as Tab inside the window
    } else {
        popup->toggle();
    }
    QTimer::singleShot(0, this, [this] { dj_watch_refresh(); });
}

void Shell::dj_watch_refresh() {
    try {
        _dj_watch_refresh();
    } catch (...) {
        if (!dj_watch_err) {
            dj_watch_err = true;
            log_failure("dj key watch", std::current_exception());
        }
    }
}

void Shell::_dj_watch_refresh() {
    bool front = false;
    try {
        if (active) {
            front = sysutil::dj_in_front();
            if (!front) {
                bool own_windows = false;
                for (const QWidget *w : QApplication::topLevelWidgets())
                    if (w->isVisible() && w->windowType() != Qt::Tool)
                        own_windows = true;
                front = sysutil::own_app_in_front() && !own_windows && !popup->isVisible();
            }
        }
    } catch (...) {
        front = false;
        if (!dj_front_err) {
            dj_front_err = true;
            log_failure("dj key: which app is in front?", std::current_exception());
        }
    }
    const QString front_name = active ? sysutil::front_app_name() : QString();
    const bool on = settings.get(QStringLiteral("dj_key_on")).to_bool(true);
    const bool held = dj_key->registered();
    const auto parts = std::make_tuple(active, on, paused, front, held, front_name);
    if (!dj_parts || *dj_parts != parts) {
        dj_parts = parts;
        qCInfo(lcVelmora,
               "dj key check: active %s, on %s, paused %s, DJ software in front %s, held %s (front app '%s', DJ "
               "software '%s')",
               word(active), word(on), word(paused), word(front), word(held), qUtf8Printable(front_name),
               qUtf8Printable(QString(djsoft::current().process)));
    }
    const bool want = active && on && front && !paused;
    if (want && !held) {
        if (dj_key->register_()) {
            qCInfo(lcVelmora, "dj key %s on (DJ software in front)", qUtf8Printable(dj_key->spec()));
        } else if (!dj_key_told) {
            dj_key_told = true;
            qCWarning(lcVelmora, "dj key %s refused by the system", qUtf8Printable(dj_key->spec()));
        }
    } else if (!want && held) {
        dj_key->unregister();
        qCInfo(lcVelmora, "dj key %s off", qUtf8Printable(dj_key->spec()));
    }
}

bool Shell::set_dj_key(const QString &given) {
    const QString spec = hotkeys::normal(given, hotkeys::DJ_KEY_DEFAULT);
    if (spec == hotkeys::normal(hk->spec()))
        return false;
    const bool was_held = dj_key->registered();
    const QString old = dj_key->spec();
    dj_key->unregister();
    dj_key->set_spec(spec);
    if (was_held && !dj_key->register_()) {
        dj_key->set_spec(old);
        dj_key->register_();
        return false;
    }
    settings.set(QStringLiteral("dj_key"), spec);
    refresh_keys_texts();
    qCInfo(lcVelmora, "dj key: %s", qUtf8Printable(spec));
    return true;
}

void Shell::set_dj_key_on(bool on) {
    settings.set(QStringLiteral("dj_key_on"), on);
    refresh_keys_texts();
    dj_watch_refresh();
}

} // namespace velmora::app
