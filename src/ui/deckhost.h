#pragma once
// What the deck loader needs of the window the songs are loaded from: the chosen songs (and
// forgetting those gone from the disk), the
// window's place (off the screen while a drag of its songs runs), the
// hand-back after a load, and the lines the loader writes to (messages, the spot offer, the
// tag-list question, the load and preparation marks).
//
// The search window implements it; the loader holds nothing else of the window. All calls on the
// GUI thread.
#include "library/track.h"

#include <QList>
#include <QMetaType>
#include <QPoint>
#include <QString>
#include <QStringList>

class QObject;

namespace velmora::ui {

using library::Track;
using library::TrackPtr;
using TrackList = QList<TrackPtr>;

class DeckHost {
public:
    virtual ~DeckHost() = default;

    // ---- the songs
    // The current row's song; none without rows.
    virtual TrackPtr selected_track() const = 0;
    // The selected rows' songs in screen order; the current row's song when no row is selected.
    virtual TrackList selected_tracks() const = 0;
    // Songs whose files are gone from the disk: their rows leave the list and the library forgets
    // them, so that the next search does not show them again.
    virtual void forget_tracks(const TrackList &gone) = 0;

    // ---- the window's place
    virtual QPoint window_pos() const = 0;
    // True when the global point lies on the window.
    virtual bool covers(QPoint global) const = 0;
    // Takes the window off the screen for a drop, the loader's or the DJ's own drag out of it, the
    // way no window manager undoes: it is hidden (a press made on it before stays the drag's, and
    // a drag running from it goes on); come_back shows it at pos again.
    virtual void step_aside() = 0;
    virtual void come_back(QPoint pos) = 0;
    // The loader moves the window and the pointer itself (presses on the window are ignored, its
    // size is not stored), or a drag of songs out of the window runs (the window neither hides
    // nor stores its place meanwhile).
    virtual void set_auto_loading(bool on) = 0;
    virtual void set_dragging(bool on) = 0;
    // Where the real pointer presses to drag songs out of the window (global), and the object a
    // drag of the songs belongs to.
    virtual QPoint drag_start() const = 0;
    virtual QObject *drag_owner() = 0;

    // ---- after a load
    virtual bool pinned() const = 0;
    virtual void focus_popup() = 0;
    virtual void hide_popup(bool restore_focus = true) = 0;

    // ---- lines and marks
    virtual void show_message(const QString &text) = 0;
    // The song now loaded into deck A or B (stamped with the load time).
    virtual void set_last_loaded(TrackPtr track) = 0;
    // The songs the DJ program's preparation list took.
    virtual void mark_prep_added(const TrackList &tracks) = 0;
    // The offer to keep a spot the DJ dragged to; empty text: no offer.
    virtual void offer_spot(const QString &text) = 0;
    // The tag-list question (ask: with the "done, add" button) or notice, and its end.
    virtual void show_tag_row(const QString &text, bool ask = true) = 0;
    virtual void hide_tag_row() = 0;
};

} // namespace velmora::ui

Q_DECLARE_METATYPE(velmora::ui::TrackList)
