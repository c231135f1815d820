#include "loader/deckloader.h"

#include "core/djsoft.h"
#include "core/guard.h"
#include "core/in_time.h"
#include "core/osflags.h"
#include "core/settings.h"
#include "kit/bidi.h"
#include "loader/loaderlog.h"
#include "loader/loader_p.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <thread>

namespace velmora::loader {

Q_LOGGING_CATEGORY(lcLoader, "velmora.ui")

void log_failure(const char *what, std::exception_ptr e) noexcept {
    try {
        const core::guard::Failure f = core::guard::describe(e);
        qCCritical(lcLoader, "%s\n%s", what, qUtf8Printable(f.text()));
    } catch (...) {
    }
}

QString action_name(Qt::DropAction action) {
    switch (action) {
    case Qt::CopyAction: return QStringLiteral("CopyAction");
    case Qt::MoveAction: return QStringLiteral("MoveAction");
    case Qt::LinkAction: return QStringLiteral("LinkAction");
    default: return QStringLiteral("IgnoreAction");
    }
}

// ---- OneShot ------------------------------------------------------------------------------

struct OneShot::State {
    mutable std::mutex mutex;
    std::condition_variable cv;
    bool set = false;
};

OneShot::OneShot() : d(std::make_shared<State>()) {}

void OneShot::set() {
    {
        std::lock_guard lock(d->mutex);
        d->set = true;
    }
    d->cv.notify_all();
}

bool OneShot::is_set() const {
    std::lock_guard lock(d->mutex);
    return d->set;
}

bool OneShot::wait(int ms) {
    std::unique_lock lock(d->mutex);
    return d->cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return d->set; });
}

// ---- small helpers ------------------------------------------------------------------------

QString deck_letter(int deck) { return deck == 1 ? QStringLiteral("B") : QStringLiteral("A"); }

QString song_name(const library::Track &t) { return t.display.isEmpty() ? QFileInfo(t.path).fileName() : t.display; }

QString size_key(const platform::Rect &rect) {
    const auto ten = [](double v) { return qint64(std::nearbyint(v / 10.0)) * 10; };
    return QStringLiteral("%1x%2").arg(ten(rect.right - rect.left)).arg(ten(rect.bottom - rect.top));
}

QList<QPoint> drag_path(QPoint from, QPoint to) {
    const auto floordiv = [](qint64 a, qint64 b) {
        qint64 q = a / b;
        if ((a % b != 0) && ((a < 0) != (b < 0)))
            --q;
        return q;
    };
    QList<QPoint> out;
    for (int i = 1; i <= 14; ++i)
        out.append(QPoint(int(from.x() + floordiv(qint64(to.x() - from.x()) * i, 14)),
                          int(from.y() + floordiv(qint64(to.y() - from.y()) * i, 14))));
    return out;
}

namespace {

std::optional<QPoint> position_setting(core::settings::Settings *settings, const QString &key) {
    const core::jsonvalue::Value v = settings->get(key);
    if (!v.is_array())
        return std::nullopt;
    const core::jsonvalue::Array a = v.to_array();
    if (a.size() < 2 || !a[0].is_number() || !a[1].is_number())
        return std::nullopt;
    return QPoint(int(std::nearbyint(a[0].to_double())), int(std::nearbyint(a[1].to_double())));
}

std::optional<QPoint> to_qpoint(const std::optional<screen::Point> &p) {
    if (!p)
        return std::nullopt;
    return QPoint(p->x, p->y);
}

bool is_program(const core::djsoft::DJApp &row) { return core::djsoft::current() == row; }

// The songs named in a text: up to three, then how many more. Each name in quotes is isolated in
// its own direction: Latin names listed with commas in a Hebrew line were one left-to-right run,
// read from the last name with the commas on the wrong side.
QString song_names(const TrackList &songs) {
    QStringList names;
    for (const TrackPtr &t : songs.mid(0, 3))
        names << kit::own_direction(QStringLiteral("'") + song_name(*t) + QStringLiteral("'"));
    QString text = names.join(QStringLiteral(", "));
    if (songs.size() > 3)
        text += QStringLiteral(" ועוד ") + QString::number(songs.size() - 3);
    return text;
}

// ", so it was not loaded" for a load onto `deck_` that loads nothing else.
QString none_loaded(int deck_, bool one) {
    return deck_ == PREP ? (one ? QStringLiteral(", אז לא הוספתי אותו ל-") : QStringLiteral(", אז לא הוספתי אותם ל-")) +
                               QString(core::djsoft::current().prep)
                         : (one ? QStringLiteral(", אז לא טענתי אותו") : QStringLiteral(", אז לא טענתי אותם"));
}

// What the DJ reads about the songs of a load onto `deck_` gone from the disk or whose drive is
// away; `none_left`: nothing else is loaded. The songs gone leave the list; those on a drive or
// in a folder that is away stay, and the DJ is told which drive to connect.
QString gone_text(const MissingSongs &missing, int deck_, bool none_left) {
    QStringList parts;
    if (const TrackList &gone = missing.gone; !gone.isEmpty()) {
        const bool one = gone.size() == 1;
        QString text = one ? QStringLiteral("השיר '") + song_name(*gone.first()) +
                                 QStringLiteral("' כבר לא נמצא בדיסק (נמחק או ששמו שונה)")
                           : QString::number(gone.size()) +
                                 QStringLiteral(" שירים כבר לא נמצאים בדיסק (נמחקו או ששמם שונה): ") + song_names(gone);
        if (none_left)
            text += none_loaded(deck_, one);
        parts << text + (one ? QStringLiteral(". הורדתי אותו מהרשימה.") : QStringLiteral(". הורדתי אותם מהרשימה."));
    }
    // One sentence per drive or folder, in the order the songs came.
    QList<library::SongPlace> places;
    QList<TrackList> songs_of;
    for (const auto &[track, place] : missing.away) {
        qsizetype i = 0;
        while (i < places.size() && places[i].away != place.away)
            ++i;
        if (i == places.size()) {
            places << place;
            songs_of << TrackList{};
        }
        songs_of[i] << track;
    }
    for (qsizetype i = 0; i < places.size(); ++i) {
        const library::SongPlace &place = places[i];
        const TrackList &songs = songs_of[i];
        const bool one = songs.size() == 1;
        const QString whose = one ? QStringLiteral(" של השיר '") + song_name(*songs.first()) + QStringLiteral("'")
                                  : QStringLiteral(" של ") + QString::number(songs.size()) +
                                        QStringLiteral(" שירים (") + song_names(songs) + QStringLiteral(")");
        const QString name = QFileInfo(place.away).fileName();
        QString text =
            place.drive && !name.isEmpty()
                ? QStringLiteral("הכונן '") + name + QStringLiteral("'") + whose + QStringLiteral(" לא מחובר עכשיו")
                : QStringLiteral("התיקייה ") + kit::path_text(place.away) + whose + QStringLiteral(" לא נפתחת עכשיו");
        if (none_left)
            text += none_loaded(deck_, one);
        parts << text + (place.drive && !name.isEmpty() ? QStringLiteral(". חבר אותו ונסה שוב.")
                                                        : QStringLiteral(". נסה שוב כשהיא זמינה."));
    }
    return parts.join(u' ');
}

} // namespace

// What the DJ is told when the preparation list, or a deck, is not on screen.
QString unshown_prep(const core::djsoft::DJApp &app) {
    if (app == core::djsoft::SERATO)
        return QStringLiteral("רשימת Prepare לא פתוחה ב-Serato. לחץ על הכפתור Prepare שמעל רשימת השירים (ליד "
                              "History) ונסה שוב ") +
               kit::ltr(QStringLiteral("Shift+↑")) + QStringLiteral(".");
    if (app == core::djsoft::VIRTUALDJ)
        return QStringLiteral("רשימת AUTOMIX לא פתוחה ב-VirtualDJ. לחץ על הלשונית Automix מתחת לרשימה (ליד "
                              "Sidelist) ונסה שוב ") +
               kit::ltr(QStringLiteral("Shift+↑")) + QStringLiteral(".");
    return QString(app.prep) + QStringLiteral(" לא מוצג עכשיו ב-") + QString(app.name) +
           QStringLiteral(". פתח את הדפדפן של ") + QString(app.name) + QStringLiteral(" (שורת המועדפים) ונסה שוב.");
}
QString covered_text(int deck, const core::djsoft::DJApp &app, Cover by) {
    const QString what = deck == PREP ? QString(app.prep) : QStringLiteral("דק ") + core::djsoft::deck_name(deck);
    const QString none = deck == PREP ? QStringLiteral(", אז לא הוספתי לשם") : QStringLiteral(", אז לא טענתי");
    if (by == Cover::Ours)
        return QStringLiteral("חלון החיפוש עוד עמד מעל ") + what + none + QStringLiteral(". נסה שוב.");
    if (by == Cover::ItsOwn)
        return QStringLiteral("חלון של ") + QString(app.name) + QStringLiteral(" פתוח מעל ") + what + none +
               QStringLiteral(". סגור אותו ונסה שוב.");
    return QStringLiteral("חלון של תוכנה אחרת מסתיר את ") + what + none + QStringLiteral(". הזז אותו ונסה שוב.");
}
QString unshown_deck(int deck, const core::djsoft::DJApp &app) {
    return QStringLiteral("דק ") + core::djsoft::deck_name(deck) + QStringLiteral(" לא מוצג עכשיו במסך של ") +
           QString(app.name) + QStringLiteral(", אז לא טענתי.");
}

// ---- the loader -----------------------------------------------------------------------------

DeckLoader::DeckLoader(DeckHost *host_, core::settings::Settings *settings_, LoaderServices services,
                       std::unique_ptr<screen::Finder> look_)
    : QObject(nullptr), host(host_), settings(settings_), m_services(services.complete()),
      m_look(look_ ? std::move(look_) : std::make_unique<screen::Finder>()), m_link(std::make_shared<LoaderLink>()) {
    m_link->loader = this;
    // A mouse script may still be letting go of the button when the next load's begins.
    m_scripts.setMaxThreadCount(2);
    qRegisterMetaType<TrackList>();
    connect(
        this, &DeckLoader::_begin, this,
        [this](quint64 id) {
            core::guard::call([&] {
                if (id != state.run->load_id || state.run->drag_done >= id)
                    return;
                state.run->drag_done = id;
                _do_drag();
            });
        },
        Qt::QueuedConnection);
    connect(
        this, &DeckLoader::_mouse_failed, this, [this](quint64 id) { core::guard::call([&] { on_mouse_failed(id); }); },
        Qt::QueuedConnection);
    connect(
        this, &DeckLoader::_call_off, this, [this](quint64 id) { core::guard::call([&] { on_call_off(id); }); },
        Qt::QueuedConnection);
    connect(
        this, &DeckLoader::_rb_done, this,
        [this](const TrackList &sent, const QString &text) { core::guard::call([&] { on_rb_done(sent, text); }); },
        Qt::QueuedConnection);
}

DeckLoader::~DeckLoader() {
    // The scripts end at their next step: the tag-list script at its next pause, a mouse script
    // waiting for its drag lets go of the button at once. Both are waited for.
    m_stopping = true;
    {
        std::lock_guard lock(m_link->mutex);
        m_link->loader = nullptr;
    }
    state.started.set();
    state.ended.set();
    m_scripts.waitForDone();
}

void DeckLoader::look_now(bool traktor_in_front) { m_look->look_async(traktor_in_front); }

void DeckLoader::mark_look_used() {
    if (screen::Finder *f = look())
        f->set_valid(false);
}

void DeckLoader::count(const QString &name) { m_services.count(name); }

// ---- the load: what was asked, the choice, the reach, the start ------------------------------

namespace {

// Why the look left out a deck it may have seen, when it did: it could not tell which deck one of
// those it saw was.
std::optional<QString> withheld(const LookResult &v, char letter) {
    if (const auto w = v.withheld.find(letter); w != v.withheld.end())
        return QStringLiteral("the deck could not be told among the decks seen: ") + w->second;
    return std::nullopt;
}

} // namespace

QString shows_otherwise(const LookResult &seen, char deck, const std::function<QImage(const platform::Rect &)> &grab,
                        int *checked, bool hovered) {
    if (checked)
        *checked = 0;
    // The deck's own letter or number first: decks alike (B and a D put in its place by a layout
    // of four) differ there alone.
    std::vector<const screen::DeckMark *> marks;
    for (const screen::DeckMark &m : seen.own)
        if (m.deck == deck)
            marks.push_back(&m);
    const std::size_t own = marks.size();
    for (const screen::DeckMark &m : seen.marks)
        if (m.deck == deck && !hovered)
            marks.push_back(&m);
    if (marks.empty() || !grab)
        return {};
    platform::Rect around{};
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const screen::Rect &a = marks[i]->area;
        around = i == 0 ? platform::Rect{a.left, a.top, a.right, a.bottom}
                        : platform::Rect{std::min(around.left, a.left), std::min(around.top, a.top),
                                         std::max(around.right, a.right), std::max(around.bottom, a.bottom)};
    }
    const QImage now = grab(around);
    if (now.isNull())
        return QStringLiteral("no picture of the window to check the look by");
    const double px = double(now.width()) / std::max(1, around.width());
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const screen::DeckMark &m = *marks[i];
        const QImage part = now.copy(
            int(std::nearbyint((m.area.left - around.left) * px)), int(std::nearbyint((m.area.top - around.top) * px)),
            int(std::nearbyint(m.area.width() * px)), int(std::nearbyint(m.area.height() * px)));
        if (i < own && !screen::same_label(m, part, !hovered))
            return QStringLiteral("the window no longer shows deck %1's own label '%2' where the look read it, %3 "
                                  "(another deck there, or another layout)")
                .arg(QChar::fromLatin1(deck), m.read, screen::rect_text(m.area));
        if (i >= own && !screen::still_shows(m, part))
            return QStringLiteral("the window shows something else now where the look read the labels at the point, "
                                  "%1 (another layout)")
                .arg(screen::rect_text(m.area));
    }
    if (checked)
        *checked = int(marks.size());
    return {};
}

namespace {

// Why the look gives no point for the load (for the log).
QString unseen(const DeckLoader::LoadState &s, const LookResult &v) {
    if (s.deck == PREP)
        return QStringLiteral("the preparation list is not on screen");
    if (const std::optional<QString> w = withheld(v, s.letter.at(0).toLatin1()))
        return *w;
    if (const std::optional<screen::Point> p = v.refused.get(s.letter.at(0).toLatin1()))
        return QStringLiteral("the point found for the deck, (%1, %2), lies where no deck is (a list, the "
                              "browser): refused")
            .arg(p->x)
            .arg(p->y);
    return QStringLiteral("the deck is not on screen");
}

} // namespace

// What the log and the DJ are told when the DJ program's window is not there to drop on.
QString window_why(platform::DjWindow w) {
    switch (w) {
    case platform::DjWindow::Minimised: return QStringLiteral("the DJ program's window is minimised");
    case platform::DjWindow::Hidden: return QStringLiteral("the DJ program's window is not on screen (unmapped)");
    case platform::DjWindow::NotAnswering:
        return QStringLiteral("the DJ program does not answer (its process is stopped)");
    case platform::DjWindow::Closed:
    case platform::DjWindow::Shown: break;
    }
    return QStringLiteral("the DJ program's window is closed");
}
QString window_text(platform::DjWindow w, int deck_, const core::djsoft::DJApp &app) {
    const QString name(app.name);
    const QString none =
        deck_ == PREP ? QStringLiteral(", אז לא הוספתי ל-") + QString(app.prep) : QStringLiteral(", אז לא טענתי");
    switch (w) {
    case platform::DjWindow::Minimised:
        return QStringLiteral("החלון של ") + name + QStringLiteral(" ממוזער") + none +
               QStringLiteral(". פתח אותו ונסה שוב.");
    case platform::DjWindow::Hidden:
        return QStringLiteral("החלון של ") + name + QStringLiteral(" לא מוצג עכשיו במסך") + none +
               QStringLiteral(". הצג אותו ונסה שוב.");
    case platform::DjWindow::NotAnswering:
        return name + QStringLiteral(" לא מגיב עכשיו") + none + QStringLiteral(". נסה שוב כשיגיב.");
    case platform::DjWindow::Closed:
    case platform::DjWindow::Shown: break;
    }
    return QStringLiteral("החלון של ") + name + QStringLiteral(" סגור") + none + QStringLiteral(". פתח את ") + name +
           QStringLiteral(" ונסה שוב.");
}

DeckLoader::LoadState DeckLoader::asked_for(int deck_) const {
    LoadState s;
    s.run = state.run;
    s.deck = deck_;
    const QString tray = platform::TRAY_PLACE();
    if (deck_ == PREP) {
        for (const TrackPtr &t : host->selected_tracks())
            if (t && t->source == library::Source::Local)
                s.tracks.append(t);
        s.pos = position_setting(settings, QStringLiteral("prep_pos"));
        s.message = QStringLiteral("עוד לא סימנת איפה Preparation. לחץ על האייקון של DJ Velmora ") + tray +
                    QStringLiteral(" ← 'הגדר מיקום Preparation'.");
        s.what = QStringLiteral("prep");
    } else {
        if (TrackPtr t = host->selected_track())
            s.tracks.append(t);
        s.pos = position_setting(settings, deck_ == 1 ? QStringLiteral("deck_b") : QStringLiteral("deck_a"));
        s.letter = deck_letter(deck_);
        s.message = QStringLiteral("עוד לא סימנת איפה דק ") + s.letter +
                    QStringLiteral(". לחץ על האייקון של DJ Velmora ") + tray + QStringLiteral(" ← 'הגדר מיקום דק ") +
                    s.letter + QStringLiteral("'.");
        s.what = QStringLiteral("deck ") + s.letter;
    }
    return s;
}

void DeckLoader::load(int deck_) {
    // One choice at a time: the look may let events through, and a second request delivered
    // then must not start a load beside this one.
    const bool refuse = state.run->choosing || busy.load();
    LoadState asked = asked_for(deck_);
    const core::djsoft::DJApp &app = core::djsoft::current();
    qCInfo(lcLoader, "load %s tracks=%d first=%s busy=%s app=%s",
           qUtf8Printable(deck_ == PREP ? QStringLiteral("prep") : QStringLiteral("deck %1").arg(deck_)),
           int(asked.tracks.size()), qUtf8Printable(asked.tracks.isEmpty() ? QString() : asked.tracks.first()->path),
           refuse ? "True" : "False", qUtf8Printable(QString(app.key)));
    // Why a key ends without a drop: one log line says it, and the DJ is told.
    if (refuse || asked.tracks.isEmpty()) {
        QString why, text;
        if (refuse) {
            why = QStringLiteral("the load before it still runs");
            text = QStringLiteral("הטעינה הקודמת עוד לא הסתיימה. נסה שוב בעוד רגע.");
        } else if (deck_ == PREP && !host->selected_tracks().isEmpty()) {
            why = QStringLiteral("none of the chosen songs is a file on this computer");
            text = QStringLiteral("השירים שבחרת עוד לא נמצאים במחשב, אז לא הוספתי אותם ל-") + QString(app.prep) +
                   QStringLiteral(". הורד אותם קודם.");
        } else {
            why = QStringLiteral("no song is chosen (the list is empty)");
            text = QStringLiteral("לא נבחר שיר ברשימה, אז לא טענתי. הקלד בחלון החיפוש, בחר שיר ונסה שוב.");
        }
        qCInfo(lcLoader, "load %s: nothing dropped: %s", qUtf8Printable(asked.what), qUtf8Printable(why));
        emit message(text);
        return;
    }
    state.run->choosing = true;
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{state.run->choosing};

    count(deck_ == PREP ? QStringLiteral("load_prep")
          : deck_ == 1  ? QStringLiteral("load_B")
                        : QStringLiteral("load_A"));
    state = std::move(asked);
    if (!leave_out_gone(state.tracks, deck_, state.what))
        return;
    if (deck_ == PREP && is_program(core::djsoft::REKORDBOX)) {
        _rb_tag_start(state.tracks);
        return;
    }
    // A window that is not there to drop on is not looked at either.
    if (!window_ready(state))
        return nothing_dropped(state, false);
    choose(state);
    if (!reach(state))
        return nothing_dropped(state);
    start();
}

bool DeckLoader::leave_out_gone(TrackList &songs, int deck_, const QString &what) {
    // A song deleted or renamed on the disk since the scan is not handed to the DJ program: its
    // row leaves the list, the library forgets it, and the DJ is told. A song whose drive or
    // folder is away is not handed over either, but stays: the DJ is told to connect the drive.
    state.run->gone_note.clear();
    const MissingSongs missing = gone_from_disk(songs);
    if (missing.gone.isEmpty() && missing.away.isEmpty())
        return true;
    TrackList kept;
    for (const TrackPtr &t : songs)
        if (!missing.gone.contains(t) &&
            std::none_of(missing.away.begin(), missing.away.end(), [&](const auto &a) { return a.first == t; }))
            kept.append(t);
    if (!missing.gone.isEmpty()) {
        host->forget_tracks(missing.gone);
        QStringList paths;
        for (const TrackPtr &t : missing.gone)
            paths << t->path;
        qCInfo(lcLoader, "load %s: no longer on the disk: %s", qUtf8Printable(what),
               qUtf8Printable(paths.join(QStringLiteral(", "))));
    }
    for (const auto &[t, place] : missing.away)
        qCInfo(lcLoader, "load %s: %s is away: %s", qUtf8Printable(what), place.drive ? "the drive" : "the folder",
               qUtf8Printable(t->path));
    if (kept.isEmpty()) {
        const bool one = missing.gone.size() + missing.away.size() == 1;
        qCInfo(lcLoader, "load %s: nothing dropped: %s", qUtf8Printable(what),
               missing.away.isEmpty()
                   ? (one ? "the song is no longer on the disk" : "the songs are no longer on the disk")
               : missing.gone.isEmpty() ? (one ? "the song's drive is away" : "the songs' drives are away")
                                        : "the songs are gone from the disk or their drives are away");
        emit message(gone_text(missing, deck_, true));
        return false;
    }
    state.run->gone_note = gone_text(missing, deck_, false);
    songs = kept;
    return true;
}

bool DeckLoader::window_ready(LoadState &s) {
    const platform::DjWindow w = platform::dj_window_state();
    if (w == platform::DjWindow::Shown)
        return true;
    s.why = window_why(w);
    s.message = window_text(w, s.deck, core::djsoft::current());
    s.pos.reset();
    return false;
}

void DeckLoader::take_point(LoadState &s, const std::optional<LookResult> &look) const {
    if (s.deck == PREP) {
        s.pos = look ? to_qpoint(look->prep) : std::nullopt;
    } else {
        s.pos = look ? to_qpoint(look->decks.get(s.letter.at(0).toLatin1())) : std::nullopt;
        s.via = s.pos ? std::optional<QString>(QStringLiteral("screen")) : std::nullopt;
    }
    s.from_look = s.pos.has_value();
}

void DeckLoader::choose(LoadState &s) {
    const core::djsoft::DJApp &app = core::djsoft::current();
    const bool traktor = is_program(core::djsoft::TRAKTOR);
    if (!traktor) {
        s.pos.reset();
        s.message =
            QStringLiteral("לא הצלחתי לקרוא את המסך של ") + QString(app.name) + QStringLiteral(", אז לא טענתי.");
    }
    s.why = QStringLiteral("no calibrated position or taught spot, and the screen is not read");
    if (!(traktor && !settings->get(QStringLiteral("auto_positions")).to_bool(true)))
        s.view =
            _look(s.deck != PREP ? std::optional<char>(s.letter.at(0).toLatin1()) : std::nullopt, &s.why, &s.fresh);
    if (s.view)
        s.why = unseen(s, *s.view);
    if (traktor && s.deck != PREP)
        s.spot = session_spots.contains(s.letter) ? std::optional<QPoint>(session_spots.value(s.letter))
                                                  : learned(s.letter, _rect(s.view));
    s.via = s.pos ? std::optional<QString>(QStringLiteral("manual")) : std::nullopt;
    s.seen = s.view;
    if (!s.view)
        return;
    if (s.deck == PREP) {
        // The point comes from the look; `via` stays as the calibrated position left it.
        const std::optional<QString> calibrated = s.via;
        take_point(s, s.view);
        s.via = calibrated;
        s.message = unshown_prep(app);
        return;
    }
    const char l = s.letter.at(0).toLatin1();
    take_point(s, s.view);
    bool took_spot = false;
    if (s.spot && (!s.view->decks.contains(l) || bad_auto.contains(s.letter))) {
        qCInfo(lcLoader, "deck %s %s: the user's taught spot (%d, %d)", qUtf8Printable(s.letter),
               s.view->decks.contains(l) ? "rejected by Traktor before" : "not seen", s.spot->x(), s.spot->y());
        s.pos = s.spot;
        s.via = QStringLiteral("spot");
        s.from_look = false;
        took_spot = true;
    }
    if (!s.pos && !took_spot && !s.view->decks.empty()) {
        mark_look_used();
        m_services.forget_last_look();
        QThread::msleep(300);
        if (std::optional<LookResult> again = _look(std::nullopt, nullptr, &s.fresh)) {
            take_point(s, again);
            s.why = unseen(s, *again);
            s.seen = std::move(again);
        }
    }
    s.message = unshown_deck(s.deck, app);
    if (!s.pos && s.seen && withheld(*s.seen, l))
        s.message = QStringLiteral("לא טענתי: לא הייתי בטוח איזה דק ראיתי במסך של ") + QString(app.name) +
                    QStringLiteral(", ושיר בדק הלא נכון גרוע משיר שלא נטען.");
    if (traktor && !asked.contains(s.letter))
        s.message += QStringLiteral(" גרור פעם אחת את השיר בעכבר לדק ") + s.letter +
                     QStringLiteral(" — ואז Shift ילמד את המקום.");
}

QString DeckLoader::stale(const LoadState &s) const {
    if (window_moved(*s.seen))
        return QStringLiteral("the window moved since the look");
    if (s.fresh)
        return {};
    // The look may be older than what the window shows now (a pinned search window keeps the
    // look of its opening): a picture of what it read at the point, taken now, tells.
    QElapsedTimer took;
    took.start();
    int checked = 0;
    const QString off =
        shows_otherwise(*s.seen, s.deck == PREP ? 'P' : s.letter.at(0).toLatin1(), m_services.grab, &checked);
    if (off.isEmpty() && checked == 0)
        qCInfo(lcLoader, "%s: the look read no label near the point to check it by", qUtf8Printable(s.what));
    else if (off.isEmpty()) {
        QString own;
        for (const screen::DeckMark &m : s.seen->own)
            if (s.deck != PREP && m.deck == s.letter.at(0).toLatin1())
                own = QStringLiteral(", its own label '%1' among them").arg(m.read);
        qCInfo(lcLoader, "%s: the window still shows the %d label(s) the look read at the point%s (checked in %lld ms)",
               qUtf8Printable(s.what), checked, qUtf8Printable(own), static_cast<long long>(took.elapsed()));
    }
    return off;
}

bool DeckLoader::reach(LoadState &s) {
    // The look the point comes from must show the window as it is now: one look more where the
    // window has moved or is laid out anew since.
    if (s.from_look && s.seen) {
        if (const QString off = stale(s); !off.isEmpty()) {
            qCInfo(lcLoader, "%s: %s; looking again", qUtf8Printable(s.what), qUtf8Printable(off));
            mark_look_used();
            m_services.forget_last_look();
            s.pos.reset();
            s.from_look = false;
            if (s.deck != PREP)
                s.via.reset();
            std::optional<LookResult> again = _look(std::nullopt, &s.why, &s.fresh);
            if (again && window_moved(*again)) {
                s.why = QStringLiteral("the window moved");
            } else if (again) {
                const std::optional<QString> calibrated = s.via;
                take_point(s, again);
                if (s.deck == PREP)
                    s.via = calibrated;
                if (!s.pos)
                    s.why = unseen(s, *again);
                s.seen = std::move(again);
            }
        }
    }
    if (!s.pos && s.spot) {
        s.pos = s.spot;
        s.via = QStringLiteral("spot");
    }
    if (!s.pos)
        return false;
    // The choice may have waited for the look meanwhile.
    if (!window_ready(s))
        return false;
    // The pointer reaches only what a screen shows: a deck of a window partly off the screen (or
    // in a gap between monitors), or under another program's window, is dragged to at another
    // point of it that shows, where the look knows how far the deck reaches; else not at all.
    const platform::Sight sight = platform::dj_window_sight(s.pos->x(), s.pos->y());
    if (sight == platform::Sight::Shown)
        return true;
    const core::djsoft::DJApp &app = core::djsoft::current();
    const QString hidden = QStringLiteral("its drop point (%1, %2) %3")
                               .arg(s.pos->x())
                               .arg(s.pos->y())
                               .arg(sight == platform::Sight::OffScreen ? QStringLiteral("is on no screen")
                                    : sight == platform::Sight::CoveredByItself
                                        ? QStringLiteral("lies under another window of the DJ program (its own dialog)")
                                        : QStringLiteral("lies under another program's window"));
    std::optional<screen::Rect> area = s.deck != PREP && s.via == QLatin1String("screen") && s.seen
                                           ? s.seen->decks.area(s.letter.at(0).toLatin1())
                                           : std::nullopt;
    // A look tells a deck's point early, before it has read how far the deck reaches (the letter
    // on its header): for a point no screen shows, the whole look's reach counts.
    if (s.deck != PREP && s.via == QLatin1String("screen") && s.seen && look() && look()->valid()) {
        const char l = s.letter.at(0).toLatin1();
        if (const std::optional<LookResult> whole = look()->result();
            whole && whole->decks.get(l) == s.seen->decks.get(l))
            area = whole->decks.area(l);
    }
    const std::optional<QPoint> shown =
        area ? platform::dj_window_shown_point({area->left, area->top, area->right + 1, area->bottom + 1}, s.pos->x(),
                                               s.pos->y())
             : std::nullopt;
    if (shown) {
        qCInfo(lcLoader, "load %s: %s; dropping at (%d, %d), on the part of the deck that shows",
               qUtf8Printable(s.what), qUtf8Printable(hidden), shown->x(), shown->y());
        s.pos = shown;
        return true;
    }
    s.why =
        hidden +
        (s.deck == PREP ? QString()
         : area ? QStringLiteral(", nor does any other point of the deck's area %1 show").arg(screen::rect_text(*area))
                : QStringLiteral(", and how far the deck reaches around it is not known"));
    s.message =
        sight != platform::Sight::OffScreen
            ? covered_text(s.deck, app, sight == platform::Sight::CoveredByItself ? Cover::ItsOwn : Cover::Other)
        : s.deck == PREP ? unshown_prep(app)
                         : unshown_deck(s.deck, app);
    s.pos.reset();
    return false;
}

void DeckLoader::nothing_dropped(const LoadState &s, bool record) {
    qCInfo(lcLoader, "load %s: nothing dropped: %s", qUtf8Printable(s.what), qUtf8Printable(s.why));
    if (record && s.deck != PREP)
        _report_miss(s.letter, QStringLiteral("not found"), s.view);
    emit message(noted(s.message));
}

std::function<QString(bool)> DeckLoader::aim_check(const LoadState &s) const {
    // The window as it stands now, which the choice found where the look saw it; the deck's own
    // label as the look read it, for a point of the look.
    const std::optional<platform::Rect> place = platform::dj_window_place_now();
    // What the look saw at the point, for a point of the look.
    std::optional<LookResult> seen;
    if (s.from_look && s.seen) {
        seen = LookResult{};
        seen->own = s.seen->own;
        seen->marks = s.seen->marks;
    }
    const char deck = s.deck == PREP ? 'P' : s.letter.at(0).toLatin1();
    // Only the window's own pixels show the label during the drag: a picture of the screen may
    // show whatever passes over it then.
    const bool own_pixels = platform::GRAB_WINDOW_ALWAYS();
    // The window may have moved since the point was chosen, before the drag starts (the window's
    // own pixels look the same wherever it stands): its place now is then no longer the look's,
    // and the point would fall on whatever lies there now.
    const bool moved_before = s.from_look && s.seen && window_moved(*s.seen);
    return [place, seen, deck, own_pixels, moved_before, grab = m_services.grab](bool label) -> QString {
        if (moved_before)
            return QStringLiteral("the DJ program's window moved after the look, as the drag started");
        if (place) {
            const std::optional<platform::Rect> now = platform::dj_window_place_now();
            if (now && (now->left != place->left || now->top != place->top || now->right != place->right ||
                        now->bottom != place->bottom))
                return QStringLiteral("the DJ program's window moved during the drag, (%1, %2, %3, %4) to (%5, %6, "
                                      "%7, %8)")
                    .arg(place->left)
                    .arg(place->top)
                    .arg(place->right)
                    .arg(place->bottom)
                    .arg(now->left)
                    .arg(now->top)
                    .arg(now->right)
                    .arg(now->bottom);
        }
        if (label && seen && own_pixels)
            if (const QString other = shows_otherwise(*seen, deck, grab, nullptr, true); !other.isEmpty())
                return other + QStringLiteral(", during the drag");
        return {};
    };
}

QString DeckLoader::off_aim_text(const QString &why) const {
    const core::djsoft::DJApp &app = core::djsoft::current();
    const QString none =
        state.deck == PREP ? QStringLiteral(", אז לא הוספתי ל-") + QString(app.prep) : QStringLiteral(", אז לא טענתי");
    if (why.startsWith(QLatin1String("the DJ program's window moved")))
        return QStringLiteral("החלון של ") + QString(app.name) + QStringLiteral(" זז בזמן הגרירה") + none +
               QStringLiteral(". נסה שוב.");
    return QStringLiteral("התצוגה של ") + QString(app.name) + QStringLiteral(" השתנתה בזמן הגרירה") + none +
           QStringLiteral(". נסה שוב.");
}

void DeckLoader::start() {
    LoadState &s = state;
    busy = true;
    host->set_auto_loading(true);
    if (s.deck != PREP)
        host->set_last_loaded(s.tracks.first());
    s.target = *s.pos;
    s.home = host->window_pos();
    s.orig = platform::cursor_pos();
    s.src = host->drag_start();
    s.started = OneShot();
    s.ended = OneShot();
    s.taken = std::make_shared<std::atomic<bool>>(false);
    s.called_off = std::make_shared<CallOff>();
    s.off_aim = aim_check(s);
    DragPlan plan{s.src,        s.target, s.started, ++s.run->load_id,    s.taken,
                  s.called_off, s.ended,  s.off_aim, search_window(*host)};
    m_scripts.start([plan, link = m_link] { _mouse_script(plan, link); });
}

std::optional<LookResult> DeckLoader::_look(std::optional<char> deck_, QString *why, bool *fresh) {
    auto say = [why](const char *text) {
        if (why)
            *why = QString::fromLatin1(text);
    };
    if (fresh)
        *fresh = false;
    screen::Finder *f = look();
    if (f && f->valid()) {
        std::optional<LookResult> view = deck_ ? f->result_for(*deck_) : f->result();
        if (!view)
            say(f->looking() ? "no look yet (the look of this opening still runs)" : "the look failed");
        return view;
    }
    if (fresh)
        *fresh = true;
    if (f)
        f->set_valid(false);
    // One picture, read once. The window's own pixels hold nothing of ours: what they show is what
    // the look gives (a picture taken again would show the same). A picture of the screen: this
    // program's windows leave it meanwhile (the capture sees to that), and the search window
    // neither takes presses nor hides for losing the focus.
    std::optional<screen::ScreenShot> shot;
    if (platform::GRAB_WINDOW_ALWAYS()) {
        shot = m_services.capture();
    } else {
        host->set_auto_loading(true);
        host->set_dragging(true);
        const auto back = qScopeGuard([this] {
            host->set_dragging(false);
            host->set_auto_loading(false);
        });
        shot = m_services.capture();
    }
    if (!shot) {
        say("the look failed (no picture of the DJ program's window)");
        return std::nullopt;
    }
    std::optional<LookResult> view = m_services.analyze(*shot, true);
    if (!view)
        say("the look failed (no text recognition)");
    return view;
}

QString DeckLoader::load_name() const { return state.what; }

bool DeckLoader::window_moved(const LookResult &view) const {
    if (view.rect.width() == 0 && view.rect.height() == 0)
        return false;
    const std::optional<platform::Rect> now = _rect();
    return now && (now->left != view.rect.left || now->top != view.rect.top || now->right != view.rect.right ||
                   now->bottom != view.rect.bottom);
}

MissingSongs DeckLoader::gone_from_disk(const TrackList &songs) {
    // Every file is looked at on its own, at once; the events of the GUI thread run meanwhile (a
    // second key is refused while the choice runs).
    struct Looks {
        std::vector<library::SongPlace> places;
        qsizetype left = 0;
        QPointer<QEventLoop> loop;
    };
    auto looks = std::make_shared<Looks>();
    looks->places.assign(std::size_t(songs.size()), library::SongPlace{});
    looks->left = songs.size();
    const std::function<library::SongPlace(const QString &)> place_of = m_services.song_place;
    const core::in_time::Test test = [place_of](const QString &path) { return QVariant::fromValue(place_of(path)); };
    QEventLoop loop;
    looks->loop = &loop;
    for (qsizetype i = 0; i < songs.size(); ++i) {
        const QString path = songs[i]->path;
        core::in_time::probe(this, QStringLiteral("song file"), test, path, QVariant(),
                             std::chrono::milliseconds(SONG_LOOK_MS), [looks, i, path](const QVariant &place) {
                                 if (!place.isValid())
                                     qCInfo(lcLoader, "the disk of %s did not answer in %d ms; taken as there",
                                            qUtf8Printable(path), SONG_LOOK_MS);
                                 else
                                     looks->places[std::size_t(i)] = place.value<library::SongPlace>();
                                 if (--looks->left == 0 && looks->loop)
                                     looks->loop->quit();
                             });
    }
    if (looks->left > 0) {
        // Each look answers by its limit; this one only keeps the loop from waiting for good.
        QTimer::singleShot(10 * SONG_LOOK_MS, &loop, &QEventLoop::quit);
        loop.exec();
    }
    MissingSongs out;
    for (qsizetype i = 0; i < songs.size(); ++i) {
        const library::SongPlace &place = looks->places[std::size_t(i)];
        if (place.is == library::SongPlace::Gone)
            out.gone.append(songs[i]);
        else if (place.is == library::SongPlace::Away)
            out.away.append({songs[i], place});
    }
    return out;
}

QString DeckLoader::noted(const QString &text) {
    QString out = state.run->gone_note;
    state.run->gone_note.clear();
    if (!text.isEmpty())
        out = out.isEmpty() ? text : out + QStringLiteral(" ") + text;
    return out;
}

std::optional<platform::Rect> DeckLoader::_rect(const std::optional<LookResult> &view) const {
    if (view && (view->rect.width() != 0 || view->rect.height() != 0))
        return platform::Rect{view->rect.left, view->rect.top, view->rect.right, view->rect.bottom};
    const std::optional<platform::Rect> w = platform::traktor_window();
    if (!w)
        return std::nullopt;
    return platform::capture_rect(*w);
}

} // namespace velmora::loader
