// Keys and mouse in the window: every key the DJ presses passes the search box's filter first
// (moving, selecting, deck requests, Enter, Esc, Delete, Tab and the command letters); presses
// on the list arm a drag of songs out by hand. Also the day's preparation marks.
#include "ui/searchpopup.h"
#include "kit/bidi.h"

#include "core/guard.h"
#include "core/settings.h"
#include "library/library.h"
#include "text/textutil.h"
#include "ui/downloadfeedback.h"
#include "ui/helpers.h"
#include "ui/playlistside.h"
#include "ui/services.h"
#include "ui/songmenu.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>

namespace velmora::ui {

namespace {

using library::Source;

TrackList only_local(const TrackList &tracks) {
    TrackList out;
    for (const TrackPtr &t : tracks)
        if (t->source == Source::Local)
            out << t;
    return out;
}

} // namespace

bool SearchPopup::eventFilter(QObject *obj, QEvent *event) {
    bool consumed = false;
    core::guard::call([&] { consumed = dispatch(obj, event); });
    return consumed;
}

bool SearchPopup::dispatch(QObject *obj, QEvent *event) {
    if (m_list && obj == m_list->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *me = static_cast<QMouseEvent *>(event);
            if (me->button() == Qt::LeftButton) {
                const QPoint p = me->position().toPoint();
                if (m_list->columnAt(p.x()) == 0)
                    m_press = p;
                else
                    m_press.reset();
            }
            return false;
        }
        case QEvent::MouseMove: {
            auto *me = static_cast<QMouseEvent *>(event);
            if (!m_press || !(me->buttons() & Qt::LeftButton))
                return false;
            if ((me->position().toPoint() - *m_press).manhattanLength() < QApplication::startDragDistance())
                return false;
            m_press.reset();
            const TrackList local = only_local(selected_tracks());
            if (local.isEmpty())
                show_message(QStringLiteral("אפשר לגרור לדק רק שירים שנמצאים במחשב."));
            else
                emit manualDrag(local);
            return true;
        }
        case QEvent::MouseButtonRelease: m_press.reset(); return false;
        default: return false;
        }
    }
    if (obj != m_edit || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(obj, event);

    auto *ke = static_cast<QKeyEvent *>(event);
    const int k = ke->key();
    const Qt::KeyboardModifiers m = ke->modifiers();
    const bool shift = m & Qt::ShiftModifier;

    if (is_combo(ke, QLatin1Char('Z'))) {
        m_pin->toggle();
        return true;
    }
    if (is_combo(ke, QLatin1Char('D'))) {
        if (m_side->state().is_shopping_list())
            m_side->ask_bulk_download();
        return true;
    }
    if (is_combo(ke, QLatin1Char('A'))) {
        if (!results().isEmpty()) {
            m_list->selectAll();
            show_marked_count(only_local(results()).size());
        }
        return true;
    }
    switch (k) {
    case Qt::Key_Up:
        if (shift)
            request_prep();
        else
            move_selection(-1);
        return true;
    case Qt::Key_Down:
        if (shift)
            extend_selection_down();
        else
            move_selection(1);
        return true;
    case Qt::Key_PageDown: move_selection(10, false); return true;
    case Qt::Key_PageUp: move_selection(-10, false); return true;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        if (!shift)
            return false;
        const TrackPtr t = selected_track();
        const Source kind = t ? t->source : Source::Local;
        if (kind == Source::Playlist) {
            show_message(QStringLiteral("זה פלייליסט — Enter פותח אותו כרשימת קניות."));
        } else if (kind == Source::Telegram) {
            show_message(QStringLiteral("השיר הזה עוד לא אצלך — לחץ Enter להורדה, ואז ") +
                         kit::ltr(QStringLiteral("Shift+חץ")) + QStringLiteral(" לדק."));
        } else if (kind == Source::World) {
            show_message(m_telegram ? QStringLiteral("השיר הזה לא אצלך וגם לא בטלגרם — Enter מחפש אותו.")
                                    : QStringLiteral("השיר הזה לא אצלך — Enter מחפש אותו."));
        } else {
            int deck = k == Qt::Key_Left ? 0 : 1;
            if (m_settings->get(QStringLiteral("swap")).to_bool())
                deck = 1 - deck;
            emit deckRequested(deck);
        }
        return true;
    }
    case Qt::Key_Delete: {
        if (m & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        if (m_edit->hasSelectedText() || m_edit->cursorPosition() != m_edit->text().size())
            return false;
        TrackList rows = only_local(selected_tracks());
        const TrackPtr t = selected_track();
        if (rows.isEmpty() && t && t->source == Source::Local)
            rows = {t};
        if (!rows.isEmpty())
            m_song_menu->delete_tracks(rows);
        return true;
    }
    case Qt::Key_Escape:
        if (!m_side->on_escape())
            hide_popup();
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (!m_side->state().is_open())
            cycle_mode(k == Qt::Key_Backtab || shift);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        if (m_side->on_enter())
            return true;
        const TrackPtr t = selected_track();
        if (!t)
            return true;
        if (t->source == Source::World) {
            m_edit->setText(trim_space(main_artist(t->artist) + QLatin1Char(' ') + core_title(t->title)));
        } else if (t->source == Source::Telegram && m_telegram) {
            if (m_telegram->downloading(t->tg_chat, t->tg_msg))
                return true;
            std::optional<bool> hebrew;
            if (text::has_hebrew(t->path + QLatin1Char(' ') + t->title + QLatin1Char(' ') + t->artist))
                hebrew = ask_hebrew(t->display);
            m_telegram->download(t, hebrew);
            m_status->setText(QStringLiteral("מוריד מטלגרם: ") + t->display + QStringLiteral("…"));
        }
        return true;
    }
    default: return false;
    }
}

// ---- the preparation list

void SearchPopup::request_prep() {
    if (only_local(selected_tracks()).isEmpty()) {
        show_message(m_telegram ? QStringLiteral("אין כאן שירים שנמצאים במחשב — שירים מטלגרם צריך להוריד קודם (Enter).")
                                : QStringLiteral("אין כאן שירים שנמצאים במחשב."));
        return;
    }
    emit deckRequested(PREP);
}

QSet<QString> SearchPopup::prep_added_today() const { return m_prep_marks.list(); }

void SearchPopup::mark_prep_added(const TrackList &tracks) {
    QStringList keys;
    for (const TrackPtr &t : tracks)
        keys << library::path_key(t->path);
    m_prep_marks.add(keys);
    if (!isVisible() || results().isEmpty())
        return;
    // The marked rows stay marked: the count in the status line still holds once they are back.
    {
        m_redrawing = true;
        const auto done = qScopeGuard([this] { m_redrawing = false; });
        m_list->redraw(row_marks(), true);
    }
    drop_stale_count();
}

} // namespace velmora::ui
