/*
 * Builds the context menu of a result row and carries out the chosen entry on the clicked song or
 * the whole selection. Deleting goes through one path: keep what is on disk, ask, move each file
 * to the Trash, let the window forget the ones that went, then report successes and failures in
 * one message. Hebrew tag changes leave through a service and come back later to hebrew_written,
 * which updates the library and repeats the search before it reports. Messages come last in both
 * paths, because refilling the list can rewrite the status line they use.
 */
#include "ui/songmenu.h"

#include "core/guard.h"
#include "core/osflags.h"
#include "kit/address.h"
#include "kit/bidi.h"
#include "kit/editionflags.h"
#include "kit/question.h"
#include "kit/rtlmenu.h"
#include "library/library.h"
#include "platform/sysutil.h"
#include "ui/playlistside.h"
#include "ui/resultslist.h"
#include "ui/searchpopup.h"
#include "ui/services.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>

#include <algorithm>
#include <set>

// The category itself is defined in searchpopup_show.cpp.
Q_DECLARE_LOGGING_CATEGORY(lcUi)

namespace velmora::ui {

namespace {

using library::Source;

// " (3 שירים)" for more than one song; nothing for one.
QString count_suffix(qsizetype n) {
    return n > 1 ? QStringLiteral(" (") + QString::number(n) + QStringLiteral(" שירים)") : QString();
}

// Asks the file system on each call, so the answer can change between building the menu and acting
// on it.
bool on_disk(const TrackPtr &t) { return t->source == Source::Local && QFileInfo::exists(t->path); }

QString paths_of(const TrackList &tracks) {
    QStringList out;
    for (const TrackPtr &t : tracks)
        out << t->path;
    return out.join(QStringLiteral(", "));
}

// Why the system kept a file out of the Trash when no program holds it, in the words of the
// system the DJ uses.
QString trash_refused() {
    return core::is_mac.load() ? QStringLiteral("macOS לא איפשר להעביר לפח")
                               : QStringLiteral("המערכת לא איפשרה להעביר לאשפה");
}

} // namespace

// Keeps the references and pointers as given. The methods use them without a null check, so each
// must be valid for as long as this object is used.
SongMenu::SongMenu(SearchPopup &window, ResultsList *list, QLineEdit *edit, library::Library *library,
                   PlaylistSide &playlists)
    : m_window(window), m_list(list), m_edit(edit), m_library(library), m_playlists(playlists) {}

// pos is in the coordinates of the list's viewport, which is also how it is mapped to the screen
// for the menu.
void SongMenu::open(const QPoint &pos) {
    const int r = m_list->rowAt(pos.y());
    // rowAt gives -1 below the last row. The upper bound keeps a table row without a track behind
    // it from being read.
    if (r < 0 || r >= m_list->rows().size())
        return;
    // A shared pointer of its own: the list may be refilled while the menu runs its event loop,
    // and the song must outlast that.
    const TrackPtr t = m_list->rows()[r];
    if (t->source == Source::Playlist)
        return;
    QMenu menu(&m_window);
    const TrackList selected = m_list->selected();
    // A click inside the selection acts on all of it, a click outside on that row alone: with rows
    // 1 to 3 selected, row 2 gives three songs and row 7 gives one.
    const TrackList group = selected.contains(t) ? selected : TrackList{t};
    TrackList mine;
    for (const TrackPtr &s : group)
        if (on_disk(s))
            mine << s;

    // Stay null when their entry is not offered. That is harmless in the comparisons below, as
    // chosen is not null by then.
    QAction *reveal = nullptr, *del = nullptr;
    if (on_disk(t))
        reveal = menu.addAction(QStringLiteral("📂 פתח בתיקייה"));
    if (!mine.isEmpty())
        del = menu.addAction(QStringLiteral("🗑 מחק מהמחשב") + count_suffix(mine.size()) +
                             QStringLiteral("   (Delete)"));
    if (reveal || del)
        menu.addSeparator();
    // Maps each playlist entry to the services it searches, so one branch below handles them all.
    QMap<QAction *, QStringList> acts;
    if (!kit::edition_tester()) {
        acts.insert(menu.addAction(QStringLiteral("🔴 פלייליסטים ביוטיוב עם השיר הזה")), {QStringLiteral("youtube")});
        acts.insert(menu.addAction(QStringLiteral("🟣 פלייליסטים ב-Deezer עם השיר הזה")),
                    {QStringLiteral("deezer")});
        acts.insert(menu.addAction(QStringLiteral("🔴🟣 פלייליסטים בשניהם יחד")),
                    {QStringLiteral("youtube"), QStringLiteral("deezer")});
    }
    TrackList to_rev, to_back;
    if (services().hebrew_state) {
        // Each path is looked up once, even if the group holds it twice.
        QMap<QString, QString> states;
        for (const TrackPtr &s : mine)
            if (!states.contains(s->path))
                states.insert(s->path, services().hebrew_state(s->path));
        // A "normal" song goes into both lists, any other non-empty state only into to_back. One
        // normal, one reversed and one song without Hebrew give one song to reverse and two to
        // restore.
        for (const TrackPtr &s : mine) {
            const QString state = states.value(s->path);
            if (state == QLatin1String("normal"))
                to_rev << s;
            if (!state.isEmpty())
                to_back << s;
        }
    }
    QAction *rev = nullptr, *back = nullptr;
    if (!to_rev.isEmpty() || !to_back.isEmpty())
        menu.addSeparator();
    if (!to_rev.isEmpty())
        rev = menu.addAction(QStringLiteral("🔄 הפוך עברית בשביל Traktor") + count_suffix(to_rev.size()));
    if (!to_back.isEmpty())
        back = menu.addAction(QStringLiteral("↩ החזר עברית רגילה") + count_suffix(to_back.size()));

    kit::make_rtl(&menu);

    QAction *chosen = nullptr;
    {
        // The window stays open while the menu is up.
        m_window.set_dialog_open(true);
        // Clears the flag even if exec throws. The block ends before the chosen action runs, so a
        // delete question, which sets and clears a dialog flag of its own, does not overlap with
        // this one.
        const auto closed = qScopeGuard([this] { m_window.set_dialog_open(false); });
        chosen = menu.exec(m_list->viewport()->mapToGlobal(pos));
    }
    // The keyboard returns to the search field also when the menu was dismissed.
    m_edit->setFocus();
    if (!chosen)
        return;
    if (chosen == reveal) {
        // Without a file manager that selects the file, its folder is opened as an address: the
        // DJ is shown where it is when nothing opens it. The box stands on its own, as the search
        // window hides when it loses the keyboard.
        if (!platform::reveal(t->path))
            kit::open_or_show(QUrl::fromLocalFile(QFileInfo(t->path).absolutePath()));
    } else if (chosen == del)
        delete_tracks(mine);
    else if (acts.contains(chosen))
        m_playlists.sp_playlists_for(t, acts.value(chosen));
    else if (chosen == rev)
        hebrew_for_traktor(to_rev, true);
    else if (chosen == back)
        hebrew_for_traktor(to_back, false);
}

// True when the files may be deleted. Once the DJ agreed for the whole session, later calls return
// at once without a question.
bool SongMenu::ask_delete(const TrackList &tracks) {
    if (m_delete_ok)
        return true;
    // Yes, yes for the whole session, cancel.
    const int answer = m_window.ask(
        {{},
         QStringLiteral("בטוח שאתה רוצה למחוק מהמחשב?\n\n") +
             (tracks.size() == 1 ? tracks.first()->display : QString::number(tracks.size()) + QStringLiteral(" שירים")),
         QStringLiteral("הקובץ עובר לסל המחזור — אפשר לשחזר אותו משם.\n"
                        "'כן לכל הסשן' = לא אשאל שוב עד שהאפליקציה תופעל מחדש."),
         {{QStringLiteral("כן"), QMessageBox::YesRole},
          {QStringLiteral("כן לכל הסשן"), QMessageBox::AcceptRole},
          {QStringLiteral("ביטול"), QMessageBox::RejectRole}},
         2,
         2});
    // The answer is the button's place in the list above: 0 yes, 1 yes for the session, 2 cancel.
    // Any value other than 0 and 1 counts as a refusal.
    if (answer == 1)
        m_delete_ok = true;
    return answer == 0 || answer == 1;
}

// Checks the files again, since one may have gone while the menu was open. The question and the
// messages count only those still there.
void SongMenu::delete_tracks(const TrackList &tracks) {
    TrackList kept;
    for (const TrackPtr &t : tracks)
        if (on_disk(t))
            kept << t;
    if (kept.isEmpty()) {
        m_window.show_message(QStringLiteral("אפשר למחוק רק שירים שנמצאים במחשב"));
        return;
    }
    if (!ask_delete(kept))
        return;
    TrackList gone, failed;
    for (const TrackPtr &t : kept) {
        // Stays false when trash throws, so that file counts as failed and the loop goes on with
        // the rest.
        bool ok = false;
        try {
            ok = platform::trash(t->path);
        } catch (...) {
            qCWarning(lcUi, "trash %s\n%s", qUtf8Printable(t->path),
                      qUtf8Printable(core::guard::describe(std::current_exception()).text()));
        }
        (ok ? gone : failed) << t;
    }
    QString message;
    if (!gone.isEmpty()) {
        qCInfo(lcUi, "deleted (to trash): %s", qUtf8Printable(paths_of(gone)));
        // Only the files that really went leave the list and the library; a failed one keeps its
        // row for another try.
        m_window.forget_tracks(gone);
        message = gone.size() == 1
                      ? QStringLiteral("🗑 ") + gone.first()->display + QStringLiteral(" — נמחק (בסל המחזור)")
                      : QStringLiteral("🗑 נמחקו ") + QString::number(gone.size()) +
                            QStringLiteral(" שירים (בסל המחזור)");
    }
    if (!failed.isEmpty()) {
        qCWarning(lcUi, "delete failed: %s", qUtf8Printable(paths_of(failed)));
        const QString name =
            failed.size() == 1 ? failed.first()->display : QString::number(failed.size()) + QStringLiteral(" שירים");
        // A set names a program once even when it holds several of the files, and keeps the names
        // sorted.
        std::set<QString> holders;
        for (const TrackPtr &t : failed)
            for (const QString &h : platform::locked_by(t->path))
                holders.insert(h);
        QString reason;
        // Traktor is looked for first, in any letter case, because its advice differs: load
        // another song instead of closing the program. It wins even when other programs hold files
        // too.
        if (std::any_of(holders.begin(), holders.end(),
                        [](const QString &h) { return h.contains(QLatin1String("traktor"), Qt::CaseInsensitive); })) {
            reason = QStringLiteral("Traktor מחזיק אותו (טעון בדק). טען שיר אחר לדק ונסה שוב");
        } else if (!holders.empty()) {
            // Each program in its own direction: loose, Latin names and the commas between them were
            // one left-to-right run, read from its last name.
            QStringList names;
            for (const QString &h : holders)
                names << kit::own_direction(h);
            reason = QStringLiteral("הקובץ פתוח ב-") + names.join(QStringLiteral(", ")) +
                     QStringLiteral(". סגור אותו ונסה שוב");
        } else {
            reason = trash_refused();
        }
        // A new message replaces the one before it, so both outcomes share one text: of three
        // files, two deleted and one held are told together.
        if (!message.isEmpty())
            message += QStringLiteral("  ·  ");
        message += QStringLiteral("⚠ לא נמחק: ") + name + QStringLiteral(" — ") + reason;
    }
    m_window.show_message(message);
}

// Without the service the empty change goes straight to hebrew_written, which then says that there
// was nothing to change.
void SongMenu::hebrew_for_traktor(const TrackList &tracks, bool reverse) {
    if (!services().hebrew_write) {
        hebrew_written({}, reverse);
        return;
    }
    QStringList paths;
    for (const TrackPtr &t : tracks)
        paths << t->path;
    // The songs are copied, written and checked on a worker; the window shows the outcome when it
    // comes back, if it still stands.
    services().hebrew_write(paths, reverse,
                            [this, window = QPointer<SearchPopup>(&m_window), reverse](const HebrewChange &change) {
                                // The service calls back on the GUI thread, so the window cannot
                                // be destroyed there between this test and the call.
                                if (window)
                                    hebrew_written(change, reverse);
                            });
}

// Puts the outcome into one message. Songs in neither list of the change needed nothing; when none
// was written, the library and the rows are left alone.
void SongMenu::hebrew_written(const HebrewChange &change, bool reverse) {
    const QStringList &written = change.written;
    // A song whose write failed stays as it was, and the DJ is told why.
    QString failed;
    if (!change.failed.isEmpty()) {
        // Uses the title shown in the list, which may have changed since the write began. A song
        // no longer listed goes by its file name without the last extension: "a.b.mp3" becomes
        // "a.b".
        const auto named = [this](const QString &path) {
            for (const TrackPtr &t : m_list->unsorted())
                if (t->path == path)
                    return t->display;
            return QFileInfo(path).completeBaseName();
        };
        // change.failure is the reason of the first failed song, and it stands for all of them
        // when there are several.
        failed = QStringLiteral("⚠ ") +
                 (change.failed.size() == 1 ? QStringLiteral("לא הצלחתי לשנות את ") + named(change.failed.first())
                                            : QStringLiteral("לא הצלחתי לשנות ") +
                                                  QString::number(change.failed.size()) + QStringLiteral(" שירים")) +
                 QStringLiteral(" — ") + change.failure +
                 (change.failed.size() == 1 ? QStringLiteral(". הקובץ נשאר כמו שהיה")
                                            : QStringLiteral(". הקבצים נשארו כמו שהיו"));
    }
    if (written.isEmpty()) {
        if (!failed.isEmpty())
            m_window.show_message(failed);
        else
            m_window.show_message(reverse ? QStringLiteral("לא היה מה לשנות")
                                          : QStringLiteral("לא היה מה לשנות: השם כבר בעברית רגילה"));
        return;
    }
    // The library is told of the rewritten files before the search runs, so that the search can
    // work with their new names.
    m_library->add_files(written);
    m_window.run_search();
    QString text =
        (reverse ? QStringLiteral("הפכתי") : QStringLiteral("החזרתי לעברית רגילה")) + QLatin1Char(' ') +
        (written.size() > 1 ? QString::number(written.size()) + QStringLiteral(" שירים") : QStringLiteral("את השיר"));
    if (!reverse) {
        text += QStringLiteral(" ✔  ·  Traktor נשאר כמו שהוא");
    } else if (change.traktor_running) {
        text += QStringLiteral(" ✔  ·  ב-Traktor השם יתעדכן כשתסגור אותו (אני מעדכן לבד)");
    } else {
        // With Traktor closed its collection was written along with the tags, so it is read again
        // here. While Traktor runs that write is still waiting and there is nothing new to read.
        m_library->reload_nml_if_changed();
        text += QStringLiteral(" ✔  ·  עודכן גם ב-Traktor (") + QString::number(change.traktor_updated) +
                QStringLiteral(")");
    }
    // Part of the songs can fail while others were written; the warning then follows the success
    // text.
    if (!failed.isEmpty())
        text += QStringLiteral("  ·  ") + failed;
    m_window.show_message(text);
}

} // namespace velmora::ui
