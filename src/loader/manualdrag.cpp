// The DJ's own drag of rows onto the DJ program, and the offer to keep a deck's dragged-to spot.
#include "loader/deckloader.h"

#include "core/djsoft.h"
#include "core/guard.h"
#include "kit/bidi.h"
#include "core/osflags.h"
#include "core/settings.h"
#include "loader/loaderlog.h"

#include <QCursor>
#include <QDrag>
#include <QTimer>

#include <memory>

namespace velmora::loader {

void DeckLoader::manual_drag(const TrackList &tracks_) {
    if (busy || tracks_.isEmpty())
        return;
    screen::Finder *f = look();
    const std::optional<LookResult> view = f && f->valid() ? f->result() : std::nullopt;
    const QPoint back = host->window_pos();
    host->set_dragging(true);
    // Once the pointer has left the window, the window steps aside as for the loader's own drag,
    // hidden: the DJ drops on what lies beneath it, and no window manager puts it back over the
    // DJ program's decks (a window moved off the screen comes back at the screen's corner under
    // mutter, kwin, metacity and icewm). Hiding the window a drag started from does not end the
    // drag on X11: Qt's drag keeps the pointer with a window of its own. A window left mapped,
    // see-through and letting the pointer through instead, would still show where no compositing
    // manager runs, over the decks the DJ drops on.
    auto *timer = new QTimer(this);
    timer->setInterval(40);
    auto aside = std::make_shared<bool>(false);
    connect(timer, &QTimer::timeout, this, [this, aside] {
        core::guard::call([&] {
            if (!*aside && !host->covers(QCursor::pos())) {
                *aside = true;
                host->step_aside();
            }
        });
    });
    Qt::DropAction action = Qt::IgnoreAction;
    try {
        QDrag *drag = make_drag(tracks_);
        timer->start();
        qCInfo(lcLoader, "manual drag start %d file(s), first %s", int(tracks_.size()),
               qUtf8Printable(tracks_.first()->path));
        action = m_services.exec_drag(drag, Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
    } catch (...) {
        log_failure("manual drag", std::current_exception());
        action = Qt::IgnoreAction;
    }
    timer->stop();
    timer->deleteLater();
    const QPoint end = platform::cursor_pos();
    host->set_dragging(false);
    if (f)
        f->set_valid(false);
    const bool accepted = action != Qt::IgnoreAction;
    bool landed = accepted;
    if (!landed && core::is_mac && deck_at(end, view))
        landed = true;
    qCInfo(lcLoader, "manual drag result %s at (%d, %d)", qUtf8Printable(action_name(action)), end.x(), end.y());
    count(QStringLiteral("drag_manual"));
    if (!landed || host->pinned()) {
        host->come_back(back);
        host->focus_popup();
    } else {
        host->hide_popup(true);
    }
    if (landed)
        _offer_spot(end, view, tracks_, accepted);
}

std::optional<QString> DeckLoader::deck_at(QPoint pt, const std::optional<LookResult> &view) const {
    if (!(core::djsoft::current() == core::djsoft::TRAKTOR) ||
        !settings->get(QStringLiteral("auto_positions")).to_bool(true))
        return std::nullopt;
    // Lettered by the middle of the whole window where the pictures cover it all.
    const std::optional<platform::Rect> rect = _rect(view);
    if (!rect || rect->width() <= 0 || rect->height() <= 0)
        return std::nullopt;
    const int x = pt.x(), y = pt.y();
    if (!(rect->left <= x && x < rect->right && rect->top <= y && y < rect->bottom))
        return std::nullopt;
    if (view && view->prep && y >= view->prep->y - 15)
        return std::nullopt;
    return 2 * x < rect->left + rect->right ? QStringLiteral("A") : QStringLiteral("B");
}

QString DeckLoader::_arrow(const QString &letter) const {
    const bool swap = settings->get(QStringLiteral("swap")).to_bool(false);
    return (letter == QLatin1String("A")) != swap ? QStringLiteral("←") : QStringLiteral("→");
}

void DeckLoader::_offer_spot(QPoint end, const std::optional<LookResult> &view, const TrackList &tracks_,
                             bool accepted) {
    const std::optional<QString> letter = deck_at(end, view);
    if (!letter)
        return;
    host->set_last_loaded(tracks_.first());
    if (view && view->decks.contains(letter->at(0).toLatin1()) && !bad_auto.contains(*letter))
        return;
    if (session_spots.contains(*letter) || asked.contains(*letter))
        return;
    const std::optional<platform::Rect> rect = _rect(view);
    // A learned spot moves to the new point without asking only when the DJ program took the
    // drop; a drop it ignored is the DJ's to confirm.
    if (accepted && learned(*letter, rect) && !bad_auto.contains(*letter)) {
        learn(*letter, end, rect);
        return;
    }
    pending = std::make_pair(*letter, end);
    host->offer_spot(QStringLiteral("🖱 גררת לדק ") + *letter +
                     QStringLiteral(", שהתוכנה לא מוצאת לבד במסך. לטעון מעכשיו ") +
                     kit::ltr(QStringLiteral("Shift+") + _arrow(*letter)) +
                     QStringLiteral(" למקום שגררת אליו (גם בפעם הבאה, באותה פריסה)?"));
}

void DeckLoader::answer_spot(bool yes) {
    const std::optional<std::pair<QString, QPoint>> offer = pending;
    pending.reset();
    host->offer_spot(QString());
    if (!offer)
        return;
    const auto &[letter, point] = *offer;
    asked.insert(letter);
    if (yes) {
        session_spots.insert(letter, point);
        learn(letter, point, _rect());
        qCInfo(lcLoader, "deck %s: session spot from the user's drag (%d, %d)", qUtf8Printable(letter), point.x(),
               point.y());
        count(QStringLiteral("session_spot"));
        host->show_message(QStringLiteral("מעכשיו ") + kit::ltr(QStringLiteral("Shift+") + _arrow(letter)) +
                           QStringLiteral(" טוען לדק ") + letter +
                           QStringLiteral(" למקום שגררת אליו (כשהתוכנה לא מוצאת אותו לבד), גם בפעם הבאה באותה פריסה."));
    }
    host->focus_popup();
}

} // namespace velmora::loader
