// The real drag: the mouse thread presses, moves and releases the real pointer while the GUI
// thread runs a genuine drag of the songs' file URLs.
#include "loader/deckloader.h"

#include "core/djsoft.h"
#include "core/guard.h"
#include "core/osflags.h"
#include "loader/loaderlog.h"

#include <QDrag>
#include <QMimeData>
#include <QTimer>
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
        const bool dragging = started.wait(2000);
        // Answers counted from here on are this drag's.
        const std::uint64_t from = platform::drop_answer().value_or(platform::DropAnswer{}).number;
        bool closing = false;
        {
            std::lock_guard lock(link->mutex);
            closing = !link->loader;
        }
        if (closing) {
            qCInfo(lcLoader, "the program is closing; releasing the mouse");
        } else if (!dragging) {
            qCWarning(lcLoader, "drag did not start in time; releasing the mouse");
        } else {
            sleep_ms(80);
            for (const QPoint &p : drag_path(plan.src, plan.target)) {
                platform::move_mouse(p.x(), p.y());
                sleep_ms(12);
            }
            // The pointer is on the drop point: the answers from the second one on answer places
            // the drag told from here (its last moves stay within NEAR of the point).
            const std::optional<platform::DropAnswer> arrived = platform::drop_answer();
            for (const QPoint &p : {QPoint(tx + NEAR, ty), QPoint(tx - NEAR, ty), QPoint(tx, ty)}) {
                platform::move_mouse(p.x(), p.y());
                sleep_ms(45);
            }
            // The DJ program answers each place the drag tells it the pointer is, one at a time,
            // and a release before it answered the place where the pointer is now drops the song
            // where the program last saw it (or nowhere). On a busy computer the answers come
            // late, so the release waits for the one that holds here, the pointer stirring by a
            // pixel meanwhile: the drag tells a place only when the pointer moves. A window that
            // refuses the drop costs this wait.
            int waited = 0;
            for (; !taken_here(plan, from, arrived) && waited < TAKE_WAIT_MS; waited += STIR_MS) {
                platform::move_mouse(tx + (waited / STIR_MS) % 2, ty);
                sleep_ms(STIR_MS);
            }
            if (waited >= TAKE_WAIT_MS)
                qCInfo(lcLoader, "the window under the pointer did not take the drop in %d ms; releasing", waited);
            sleep_ms(50);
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
    if (id != m_load_id || m_drag_done >= id)
        return;
    m_drag_done = id;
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
    host->set_dragging(true);
    m_action = Qt::IgnoreAction;
    // The windows' own answers to the drag, where the system shows them: the drag reports its
    // action only when it differs from the last one it reported, an earlier drag's included, so
    // a drag that meets a taking window first says nothing.
    platform::watch_drop_answers();
    bool failed = false;
    try {
        host->park();
        QDrag *drag = make_drag(tracks);
        if (taken)
            connect(drag, &QDrag::actionChanged, this,
                    [flag = taken](Qt::DropAction action) { flag->store(action != Qt::IgnoreAction); });
        started.set();
        qCInfo(lcLoader, "drag start %d file(s), first %s -> (%d, %d)", int(tracks.size()),
               qUtf8Printable(tracks.isEmpty() ? QString() : tracks.first()->path), target.x(), target.y());
        auto *timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, [this] { core::guard::call([&] { _cancel_stuck_drag(); }); });
        m_stuck_timer = timer;
        timer->start(4000);
        m_action = m_services.exec_drag(drag, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
        timer->stop();
        timer->deleteLater();
        qCInfo(lcLoader, "drag result %s (target by %s)", qUtf8Printable(action_name(m_action)),
               qUtf8Printable(via.value_or(QStringLiteral("None"))));
        if (deck != PREP) {
            const Qt::DropAction action = m_action;
            const int d = deck;
            const QPoint t = target;
            const std::optional<QString> v = via;
            if (core::djsoft::current() == core::djsoft::SERATO) {
                const QString path = tracks.first()->path;
                QTimer::singleShot(800, this,
                                   [this, d, path, t, v] { core::guard::call([&] { check_serato(d, path, t, v); }); });
            } else if (!core::is_mac) {
                QTimer::singleShot(
                    0, this, [this, action, d, t, v] { core::guard::call([&] { check_drop(action, d, t, v); }); });
            }
        }
    } catch (...) {
        log_failure("drag", std::current_exception());
        started.set();
        failed = true;
        if (m_stuck_timer)
            m_stuck_timer->stop();
    }
    end_drag(m_action, failed);
}

void DeckLoader::end_drag(Qt::DropAction action, bool failed) {
    host->set_auto_loading(false);
    host->set_dragging(false);
    if (failed || action == Qt::IgnoreAction)
        qCInfo(lcLoader, "load %s: nothing dropped: the drag was refused (%s)", qUtf8Printable(load_name()),
               failed ? "it failed" : "the DJ program did not take it");
    QString text;
    if (deck == PREP) {
        const core::djsoft::DJApp &app = core::djsoft::current();
        const QString list(app.prep);
        const qsizetype n = tracks.size();
        // Only a drop the DJ program took counts as added; an ignored, cancelled or failed drag
        // says so and marks nothing.
        if (failed || action == Qt::IgnoreAction) {
            text = n == 1 ? QString(app.name) + QStringLiteral(" לא קיבל את השיר ל-") + list +
                                QStringLiteral(". נסה לגרור אותו בעכבר.")
                          : QString(app.name) + QStringLiteral(" לא קיבל את השירים ל-") + list +
                                QStringLiteral(". נסה לגרור אותם בעכבר.");
        } else {
            host->mark_prep_added(tracks);
            text = n == 1 ? QStringLiteral("נוסף שיר אחד ל-") + list + QStringLiteral(" ✔")
                          : QStringLiteral("נוספו ") + QString::number(n) + QStringLiteral(" שירים ל-") + list +
                                QStringLiteral(" ✔");
        }
    }
    if (host->pinned()) {
        host->unpark(home);
        host->focus_popup();
    } else {
        host->hide_popup(true);
    }
    if (deck == PREP)
        emit message(noted(text));
    const QPoint back = orig;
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
