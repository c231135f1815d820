// The real drag: the mouse thread presses, moves and releases the real pointer while the GUI
// thread runs a genuine drag of the songs' file URLs.
#include "loader/deckloader.h"

#include "core/djsoft.h"
#include "core/guard.h"
#include "core/osflags.h"
#include "loader/loaderlog.h"
#include "loader/loader_p.h"

#include <QCoreApplication>
#include <QDrag>
#include <QElapsedTimer>
#include <QMimeData>
#include <QWidget>
#include <QTimer>
#include <QThread>
#include <QUrl>

#include <thread>

namespace velmora::loader {

namespace {
void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// How long the release waits for the window under the pointer to take the drop, and how often
// the pointer stirs meanwhile.
constexpr int TAKE_WAIT_MS = 1500;
constexpr int STIR_MS = 20;
// How far the pointer's last moves go around the drop point (within the deck).
constexpr int NEAR = 3;

// The window under the pointer took the drop where the pointer is now: its newest answer to
// this drag (one counted after `from`) takes it, and holds within NEAR of the drop point or,
// where the window does not say where it holds, answers a place the drag told it after the
// pointer arrived there: the second answer counted since `arrived` or a later one, since the drag
// tells the next place only once the last one was answered. Where the system shows no answers,
// the drag's own report of its action decides.
bool taken_here(const DeckLoader::DragPlan &plan, std::uint64_t from,
                const std::optional<platform::DropAnswer> &arrived) {
    if (!arrived)
        return plan.taken && plan.taken->load();
    const std::optional<platform::DropAnswer> now = platform::drop_answer();
    if (!now || now->number <= from || !now->takes)
        return false;
    if (const std::optional<platform::Rect> &r = now->holds_for) {
        const QPoint t = plan.target;
        return t.x() >= r->left - NEAR && t.x() < r->right + NEAR && t.y() >= r->top - NEAR && t.y() < r->bottom + NEAR;
    }
    return now->number >= arrived->number + 2;
}

// What the drag's watch makes of the DJ program's window now: empty while it stands on screen.
QString gone_now(std::optional<platform::DjWindow> &went) {
    const platform::DjWindow w = platform::dj_window_state_now();
    if (w == platform::DjWindow::Shown)
        return {};
    went = w;
    return window_why(w);
}

// Why a press at the drop point would not reach the DJ program's window.
QString in_front_why(platform::InFront front) {
    switch (front) {
    case platform::InFront::Own: return QStringLiteral("a window of this program is in front at the drop point");
    case platform::InFront::Other: return QStringLiteral("another window is in front at the drop point");
    case platform::InFront::Desktop: return QStringLiteral("no window is at the drop point");
    case platform::InFront::Dj: break;
    }
    return {};
}

} // namespace

std::uint64_t search_window(ui::DeckHost &host) {
    const auto *own = qobject_cast<const QWidget *>(host.drag_owner());
    return own ? std::uint64_t(own->winId()) : 0;
}

bool search_window_at(std::uint64_t search, QPoint p) {
    return search ? platform::window_in_front_at(search, p.x(), p.y())
                  : platform::in_front_at(p.x(), p.y()) == platform::InFront::Own;
}

namespace {

// How many stirs go by between two looks at the DJ program's window while the release waits.
constexpr int WATCH_EVERY = 5;
// How long the drag waits, at most, for the search window to be off the screen where the drag
// starts and drops (the window manager takes its frame away in its own time), and how long the
// mouse waits for the drag beyond that.
constexpr int ASIDE_WAIT_MS = 2000;
constexpr int START_WAIT_MS = ASIDE_WAIT_MS + 2000;
} // namespace

void DeckLoader::_mouse_script(const DragPlan &plan, const std::shared_ptr<LoaderLink> &link) {
    bool begun = false;
    try {
        const int sx = plan.src.x(), sy = plan.src.y();
        const int tx = plan.target.x(), ty = plan.target.y();
        platform::move_mouse(sx, sy);
        sleep_ms(30);
        platform::left_down();
        sleep_ms(60);
        {
            std::lock_guard lock(link->mutex);
            if (link->loader)
                emit link->loader->_begin(plan.id);
        }
        begun = true;
        OneShot started = plan.started;
        const bool dragging = started.wait(START_WAIT_MS);
        // Answers counted from here on are this drag's.
        const std::uint64_t from = platform::drop_answer().value_or(platform::DropAnswer{}).number;
        bool closing = false;
        {
            std::lock_guard lock(link->mutex);
            closing = !link->loader;
        }
        bool refused = false;
        {
            std::lock_guard lock(plan.called_off->mutex);
            refused = !plan.called_off->why.isEmpty();
        }
        if (closing) {
            qCInfo(lcLoader, "the program is closing; releasing the mouse");
        } else if (refused) {
            qCInfo(lcLoader, "the drag did not start; releasing the mouse");
        } else if (!dragging) {
            qCWarning(lcLoader, "drag did not start in time; releasing the mouse");
        } else {
            // A drag whose DJ program's window goes (closed, minimised, stopped), or whose drop
            // point something else comes in front of, is called off: the GUI thread cancels it, and
            // the button goes up only once it has ended, so that nothing is dropped on what lies
            // beneath.
            bool off = false;
            auto call_off = [&](const QString &why, std::optional<platform::DjWindow> went, bool aim = false,
                                bool own = false) {
                {
                    std::lock_guard lock(plan.called_off->mutex);
                    plan.called_off->why = why;
                    plan.called_off->went = went;
                    plan.called_off->aim = aim;
                    plan.called_off->own = own;
                }
                qCInfo(lcLoader, "calling the drag off: %s", qUtf8Printable(why));
                {
                    std::lock_guard lock(link->mutex);
                    if (link->loader)
                        emit link->loader->_call_off(plan.id);
                }
                OneShot ended = plan.ended;
                if (!ended.wait(3000))
                    qCWarning(lcLoader, "the drag did not end in time after it was called off");
                off = true;
            };
            // The window gone, or moved: a drop would land on whatever now lies where the deck
            // was. With `label`, the deck's own label looked at too (a layout switched meanwhile).
            auto watch = [&](bool label = false) {
                std::optional<platform::DjWindow> went;
                if (const QString why = gone_now(went); !why.isEmpty())
                    call_off(why, went);
                else if (const QString aim = plan.off_aim ? plan.off_aim(label) : QString(); !aim.isEmpty())
                    call_off(aim, std::nullopt, true);
                return !off;
            };
            // A press here must reach the DJ program's window: not one of ours come back (or not
            // yet gone), nor another program's.
            auto in_front = [&] {
                if (const platform::InFront front = platform::in_front_at(tx, ty); front != platform::InFront::Dj)
                    call_off(in_front_why(front), std::nullopt, false,
                             front == platform::InFront::Own && search_window_at(plan.search, {tx, ty}));
                return !off;
            };
            sleep_ms(80);
            // The looks at the window take their time out of the steps' own, so that the pointer
            // keeps its pace.
            using Clock = std::chrono::steady_clock;
            for (const QPoint &p : drag_path(plan.src, plan.target)) {
                const auto next = Clock::now() + std::chrono::milliseconds(12);
                if (!watch())
                    break;
                platform::move_mouse(p.x(), p.y());
                std::this_thread::sleep_until(next);
            }
            if (!off)
                in_front();
            if (!off) {
                // The pointer is on the drop point: the answers from the second one on answer
                // places the drag told from here (its last moves stay within NEAR of the point).
                const std::optional<platform::DropAnswer> arrived = platform::drop_answer();
                for (const QPoint &p : {QPoint(tx + NEAR, ty), QPoint(tx - NEAR, ty), QPoint(tx, ty)}) {
                    platform::move_mouse(p.x(), p.y());
                    sleep_ms(45);
                }
                // The DJ program answers each place the drag tells it the pointer is, one at a
                // time, and a release before it answered the place where the pointer is now drops
                // the song where the program last saw it (or nowhere). On a busy computer the
                // answers come late, so the release waits for the one that holds here, the pointer
                // stirring by a pixel meanwhile: the drag tells a place only when the pointer
                // moves. A window that refuses the drop costs this wait; one that goes meanwhile
                // calls the drag off.
                int waited = 0;
                for (int stir = 0; !taken_here(plan, from, arrived) && waited < TAKE_WAIT_MS;
                     waited += STIR_MS, ++stir) {
                    const auto next = Clock::now() + std::chrono::milliseconds(STIR_MS);
                    if (stir % WATCH_EVERY == 0 && !watch())
                        break;
                    platform::move_mouse(tx + stir % 2, ty);
                    std::this_thread::sleep_until(next);
                }
                if (!off && waited >= TAKE_WAIT_MS)
                    qCInfo(lcLoader, "the window under the pointer did not take the drop in %d ms; releasing", waited);
                if (!off)
                    sleep_ms(50);
                // One last look before the button goes up: a window that went while the release
                // waited (the answer that ended the wait may be that of the window beneath it) gets
                // no drop, nor does what lay beneath.
                if (!off && watch(true))
                    in_front();
            }
        }
    } catch (...) {
        log_failure("mouse script", std::current_exception());
    }
    try {
        platform::left_up();
    } catch (...) {
        log_failure("mouse script", std::current_exception());
    }
    if (!begun) {
        // Nothing will run the drag's end steps: hand the end of this load to the GUI thread.
        std::lock_guard lock(link->mutex);
        if (link->loader)
            emit link->loader->_mouse_failed(plan.id);
    }
}

void DeckLoader::on_mouse_failed(quint64 id) {
    if (id != state.run->load_id || state.run->drag_done >= id)
        return;
    state.run->drag_done = id;
    qCWarning(lcLoader, "mouse script failed before the drag; load ended");
    qCInfo(lcLoader, "load %s: nothing dropped: the pointer could not be pressed", qUtf8Printable(load_name()));
    host->set_auto_loading(false);
    host->set_dragging(false);
    mark_look_used();
    busy = false;
    emit message(noted(QStringLiteral("לא הצלחתי להזיז את העכבר, אז לא טענתי. נסה שוב.")));
}

QDrag *DeckLoader::make_drag(const TrackList &songs) {
    auto *data = new QMimeData;
    QList<QUrl> urls;
    for (const TrackPtr &t : songs)
        urls.append(QUrl::fromLocalFile(t->path));
    data->setUrls(urls);
    // The previous drag goes only now: on X11 the target may fetch the data after exec returned,
    // and a drag deleted at once would hand it an empty list.
    if (m_drag)
        m_drag->deleteLater();
    auto *drag = new QDrag(host->drag_owner());
    drag->setMimeData(data);
    m_drag = drag;
    return drag;
}

void DeckLoader::_do_drag() {
    LoadState &s = state;
    host->set_dragging(true);
    m_action = Qt::IgnoreAction;
    // The windows' own answers to the drag, where the system shows them: the drag reports its
    // action only when it differs from the last one it reported, an earlier drag's included, so
    // a drag that meets a taking window first says nothing.
    platform::watch_drop_answers();
    bool failed = false;
    try {
        // The search window leaves the screen, hidden: a window moved off the screen is put back
        // on it, at the screen's corner over the DJ program, by the window managers that keep
        // windows on the screen (GNOME's, KDE's). The button pressed on it stays the drag's. The
        // window manager takes the window's frame away in its own time (a busy one long after),
        // and the song is dragged only once the search window no longer stands where the drag
        // starts and drops: none is dragged while it stays at the drop point, and a window of
        // ours there by the time the pointer arrives, or before the button goes up, calls the drag
        // off. Our other windows (the settings window) are not waited for: the drag's press where
        // it starts gives the DJ program the front.
        host->step_aside();
        const std::uint64_t search = search_window(*host);
        const auto ours_at = [search](QPoint p) { return search_window_at(search, p); };
        const auto ours_in_front = [&] { return ours_at(s.src) || ours_at(s.target); };
        QElapsedTimer aside;
        aside.start();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (ours_in_front()) {
            qCInfo(lcLoader, "waiting for this program's window to leave the drag's way");
            while (ours_in_front() && aside.elapsed() < ASIDE_WAIT_MS) {
                QThread::msleep(2);
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }
            qCInfo(lcLoader, "this program's window %s after %lld ms",
                   ours_in_front() ? "still stands in the drag's way" : "left the drag's way",
                   static_cast<long long>(aside.elapsed()));
        }
        // Still there at the drop point: no drag starts, and the mouse lets go.
        if (ours_at(s.target)) {
            {
                std::lock_guard lock(s.called_off->mutex);
                s.called_off->why = in_front_why(platform::InFront::Own);
                s.called_off->own = true;
            }
            s.started.set();
            s.ended.set();
            end_drag(Qt::IgnoreAction, false);
            return;
        }
        QDrag *drag = make_drag(s.tracks);
        if (s.taken)
            connect(drag, &QDrag::actionChanged, this,
                    [flag = s.taken](Qt::DropAction action) { flag->store(action != Qt::IgnoreAction); });
        s.started.set();
        qCInfo(lcLoader, "drag start %d file(s), first %s -> (%d, %d)", int(s.tracks.size()),
               qUtf8Printable(s.tracks.isEmpty() ? QString() : s.tracks.first()->path), s.target.x(), s.target.y());
        auto *timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, [this] { core::guard::call([&] { _cancel_stuck_drag(); }); });
        m_stuck_timer = timer;
        timer->start(4000);
        m_action = m_services.exec_drag(drag, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
        timer->stop();
        timer->deleteLater();
        s.ended.set();
        qCInfo(lcLoader, "drag result %s (target by %s)", qUtf8Printable(action_name(m_action)),
               qUtf8Printable(s.via.value_or(QStringLiteral("None"))));
        bool off = false;
        {
            std::lock_guard lock(s.called_off->mutex);
            // A DJ program's window gone as the button went up took no drop that counts: whatever
            // took it lay beneath, and the DJ hears that the window went, not that the song loaded.
            if (s.called_off->why.isEmpty() && m_action != Qt::IgnoreAction) {
                std::optional<platform::DjWindow> went;
                if (const QString why = gone_now(went); !why.isEmpty()) {
                    qCWarning(lcLoader, "the DJ program's window went as the drop was made: %s", qUtf8Printable(why));
                    s.called_off->why = why;
                    s.called_off->went = went;
                } else if (const QString aim = s.off_aim ? s.off_aim(false) : QString(); !aim.isEmpty()) {
                    // Moved as the button went up: the drop landed where the deck no longer is.
                    qCWarning(lcLoader, "as the drop was made: %s", qUtf8Printable(aim));
                    s.called_off->why = aim;
                    s.called_off->aim = true;
                }
            }
            off = !s.called_off->why.isEmpty();
        }
        if (s.deck != PREP && !off) {
            const Qt::DropAction action = m_action;
            const int d = s.deck;
            const QPoint t = s.target;
            const std::optional<QString> v = s.via;
            if (core::djsoft::current() == core::djsoft::SERATO) {
                const QString path = s.tracks.first()->path;
                QTimer::singleShot(800, this,
                                   [this, d, path, t, v] { core::guard::call([&] { check_serato(d, path, t, v); }); });
            } else if (!core::is_mac) {
                QTimer::singleShot(
                    0, this, [this, action, d, t, v] { core::guard::call([&] { check_drop(action, d, t, v); }); });
            }
        }
    } catch (...) {
        log_failure("drag", std::current_exception());
        s.started.set();
        s.ended.set();
        failed = true;
        if (m_stuck_timer)
            m_stuck_timer->stop();
    }
    end_drag(m_action, failed);
}

void DeckLoader::on_call_off(quint64 id) {
    // Only the drag of that load, while it runs.
    if (id == state.run->load_id && m_stuck_timer && m_stuck_timer->isActive())
        QDrag::cancel();
}

void DeckLoader::end_drag(Qt::DropAction action, bool failed) {
    const LoadState &s = state;
    host->set_auto_loading(false);
    host->set_dragging(false);
    const core::djsoft::DJApp &app = core::djsoft::current();
    QString off;
    std::optional<platform::DjWindow> went;
    bool aim = false, own = false;
    {
        std::lock_guard lock(s.called_off->mutex);
        off = s.called_off->why;
        went = s.called_off->went;
        aim = s.called_off->aim;
        own = s.called_off->own;
    }
    QString text;
    if (!off.isEmpty()) {
        qCInfo(lcLoader, "load %s: nothing dropped: the drag was called off: %s", qUtf8Printable(load_name()),
               qUtf8Printable(off));
        text = went             ? window_text(*went, s.deck, app)
               : aim            ? off_aim_text(off)
               : own            ? covered_text(s.deck, app, Cover::Ours)
               : s.deck == PREP ? unshown_prep(app)
                                : unshown_deck(s.deck, app);
    } else if (failed || action == Qt::IgnoreAction) {
        qCInfo(lcLoader, "load %s: nothing dropped: the drag was refused (%s)", qUtf8Printable(load_name()),
               failed ? "it failed" : "the DJ program did not take it");
    }
    if (s.deck == PREP && off.isEmpty()) {
        const QString list(app.prep);
        const qsizetype n = s.tracks.size();
        // Only a drop the DJ program took counts as added; an ignored, cancelled or failed drag
        // says so and marks nothing.
        if (failed || action == Qt::IgnoreAction) {
            text = n == 1 ? QString(app.name) + QStringLiteral(" לא קיבל את השיר ל-") + list +
                                QStringLiteral(". נסה לגרור אותו בעכבר.")
                          : QString(app.name) + QStringLiteral(" לא קיבל את השירים ל-") + list +
                                QStringLiteral(". נסה לגרור אותם בעכבר.");
        } else {
            host->mark_prep_added(s.tracks);
            text = n == 1 ? QStringLiteral("נוסף שיר אחד ל-") + list + QStringLiteral(" ✔")
                          : QStringLiteral("נוספו ") + QString::number(n) + QStringLiteral(" שירים ל-") + list +
                                QStringLiteral(" ✔");
        }
    }
    if (host->pinned()) {
        host->come_back(s.home);
        host->focus_popup();
    } else {
        host->hide_popup(true);
    }
    if (!text.isEmpty())
        emit message(noted(text));
    const QPoint back = s.orig;
    QTimer::singleShot(60, this, [back] { core::guard::call([&] { platform::move_mouse(back.x(), back.y()); }); });
    mark_look_used();
    busy = false;
}

void DeckLoader::_cancel_stuck_drag() {
    qCWarning(lcLoader, "drag still open after 4 s — cancelling it");
    platform::left_up();
    QDrag::cancel();
    emit message(QStringLiteral("הטעינה לדק נתקעה ובוטלה. נסה שוב."));
}

} // namespace velmora::loader
