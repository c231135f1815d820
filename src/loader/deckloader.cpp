#include "loader/deckloader.h"

#include "core/djsoft.h"
#include "core/guard.h"
#include "core/in_time.h"
#include "core/osflags.h"
#include "core/settings.h"
#include "kit/bidi.h"
#include "loader/loaderlog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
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

// The songs named in a text: up to three, then how many more.
QString song_names(const TrackList &songs) {
    QStringList names;
    for (const TrackPtr &t : songs.mid(0, 3))
        names << QStringLiteral("'") + song_name(*t) + QStringLiteral("'");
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

// What the DJ is told when the preparation list, or a deck, is not on screen.
QString unshown_prep(const core::djsoft::DJApp &app) {
    if (app == core::djsoft::SERATO)
        return QStringLiteral("רשימת Prepare לא פתוחה ב-Serato. לחץ על הכפתור Prepare שמעל רשימת השירים (ליד "
                              "History) ונסה שוב Shift+↑.");
    if (app == core::djsoft::VIRTUALDJ)
        return QStringLiteral("רשימת AUTOMIX לא פתוחה ב-VirtualDJ. לחץ על הלשונית Automix מתחת לרשימה (ליד "
                              "Sidelist) ונסה שוב Shift+↑.");
    return QString(app.prep) + QStringLiteral(" לא מוצג עכשיו ב-") + QString(app.name) +
           QStringLiteral(". פתח את הדפדפן של ") + QString(app.name) + QStringLiteral(" (שורת המועדפים) ונסה שוב.");
}
QString unshown_deck(int deck, const core::djsoft::DJApp &app) {
    return QStringLiteral("דק ") + core::djsoft::deck_name(deck) + QStringLiteral(" לא מוצג עכשיו במסך של ") +
           QString(app.name) + QStringLiteral(", אז לא טענתי.");
}

} // namespace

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
                if (id != m_load_id || m_drag_done >= id)
                    return;
                m_drag_done = id;
                _do_drag();
            });
        },
        Qt::QueuedConnection);
    connect(
        this, &DeckLoader::_mouse_failed, this, [this](quint64 id) { core::guard::call([&] { on_mouse_failed(id); }); },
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
    started.set();
    m_scripts.waitForDone();
}

void DeckLoader::look_now(bool traktor_in_front) { m_look->look_async(traktor_in_front); }

void DeckLoader::mark_look_used() {
    if (screen::Finder *f = look())
        f->set_valid(false);
}

void DeckLoader::count(const QString &name) { m_services.count(name); }

void DeckLoader::load(int deck_) {
    // One choice at a time: the step-aside below lets events through, and a second request
    // delivered then must not start a load beside this one.
    const bool refuse = m_choosing || busy.load();

    TrackList songs;
    std::optional<QPoint> pos;
    QString letter;
    QString m;
    const QString tray = platform::TRAY_PLACE();
    if (deck_ == PREP) {
        for (const TrackPtr &t : host->selected_tracks())
            if (t && t->source == library::Source::Local)
                songs.append(t);
        pos = position_setting(settings, QStringLiteral("prep_pos"));
        m = QStringLiteral("עוד לא סימנת איפה Preparation. לחץ על האייקון של DJ Velmora ") + tray +
            QStringLiteral(" ← 'הגדר מיקום Preparation'.");
    } else {
        if (TrackPtr t = host->selected_track())
            songs.append(t);
        pos = position_setting(settings, deck_ == 1 ? QStringLiteral("deck_b") : QStringLiteral("deck_a"));
        letter = deck_letter(deck_);
        m = QStringLiteral("עוד לא סימנת איפה דק ") + letter + QStringLiteral(". לחץ על האייקון של DJ Velmora ") +
            tray + QStringLiteral(" ← 'הגדר מיקום דק ") + letter + QStringLiteral("'.");
    }
    const core::djsoft::DJApp &app = core::djsoft::current();
    qCInfo(lcLoader, "load %s tracks=%d first=%s busy=%s app=%s",
           qUtf8Printable(deck_ == PREP ? QStringLiteral("prep") : QStringLiteral("deck %1").arg(deck_)),
           int(songs.size()), qUtf8Printable(songs.isEmpty() ? QString() : songs.first()->path),
           refuse ? "True" : "False", qUtf8Printable(QString(app.key)));
    // Why a key ends without a drop: one log line says it, and the DJ is told.
    const QString what = deck_ == PREP ? QStringLiteral("prep") : QStringLiteral("deck ") + letter;
    if (refuse || songs.isEmpty()) {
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
        qCInfo(lcLoader, "load %s: nothing dropped: %s", qUtf8Printable(what), qUtf8Printable(why));
        emit message(text);
        return;
    }
    m_choosing = true;
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{m_choosing};

    count(deck_ == PREP ? QStringLiteral("load_prep")
          : deck_ == 1  ? QStringLiteral("load_B")
                        : QStringLiteral("load_A"));

    if (!keep_found(songs, deck_, what))
        return;

    const bool traktor = is_program(core::djsoft::TRAKTOR);
    if (deck_ == PREP && is_program(core::djsoft::REKORDBOX)) {
        _rb_tag_start(songs);
        return;
    }
    if (!traktor) {
        pos.reset();
        m = QStringLiteral("לא הצלחתי לקרוא את המסך של ") + QString(app.name) + QStringLiteral(", אז לא טענתי.");
    }

    QString why = QStringLiteral("no calibrated position or taught spot, and the screen is not read");
    std::optional<LookResult> view;
    if (!(traktor && !settings->get(QStringLiteral("auto_positions")).to_bool(true)))
        view = _look(deck_ != PREP ? std::optional<char>(letter.at(0).toLatin1()) : std::nullopt, &why);
    auto unseen = [&](const LookResult &v) {
        if (deck_ == PREP)
            return QStringLiteral("the preparation list is not on screen");
        if (v.doubt)
            return QStringLiteral("the decks read were not trusted: ") + *v.doubt;
        if (v.unsure)
            return QStringLiteral("the deck could not be told among the decks seen: ") + *v.unsure;
        if (const std::optional<screen::Point> p = v.refused.get(letter.at(0).toLatin1()))
            return QStringLiteral("the point found for the deck, (%1, %2), lies where no deck is (a list, the "
                                  "browser): refused")
                .arg(p->x)
                .arg(p->y);
        return QStringLiteral("the deck is not on screen");
    };
    if (view)
        why = unseen(*view);

    std::optional<QPoint> spot;
    if (traktor && deck_ != PREP) {
        if (session_spots.contains(letter))
            spot = session_spots.value(letter);
        else
            spot = learned(letter, _rect(view));
    }

    via = pos ? std::optional<QString>(QStringLiteral("manual")) : std::nullopt;

    std::optional<LookResult> seen = view; // the look the point comes from
    bool from_look = false;                // the point is one of that look's
    if (view) {
        if (deck_ == PREP) {
            pos = to_qpoint(view->prep);
            from_look = pos.has_value();
            m = unshown_prep(app);
        } else {
            const char l = letter.at(0).toLatin1();
            pos = to_qpoint(view->decks.get(l));
            via = pos ? std::optional<QString>(QStringLiteral("screen")) : std::nullopt;
            bool took_spot = false;
            if (spot && (!view->decks.contains(l) || bad_auto.contains(letter))) {
                qCInfo(lcLoader, "deck %s %s: the user's taught spot (%d, %d)", qUtf8Printable(letter),
                       view->decks.contains(l) ? "rejected by Traktor before" : "not seen", spot->x(), spot->y());
                pos = spot;
                via = QStringLiteral("spot");
                took_spot = true;
            }
            if (!pos && !took_spot && !view->decks.empty()) {
                mark_look_used();
                m_services.forget_last_look();
                QThread::msleep(300);
                if (std::optional<LookResult> again = _look()) {
                    pos = to_qpoint(again->decks.get(l));
                    via = pos ? std::optional<QString>(QStringLiteral("screen")) : std::nullopt;
                    why = unseen(*again);
                    seen = std::move(again);
                }
            }
            from_look = pos && via == QLatin1String("screen");
            m = unshown_deck(deck_, app);
            if (!pos && seen && (seen->doubt || seen->unsure))
                m = QStringLiteral("לא טענתי: לא הייתי בטוח איזה דק ראיתי במסך של ") + QString(app.name) +
                    QStringLiteral(", ושיר בדק הלא נכון גרוע משיר שלא נטען.");
            if (traktor && !asked.contains(letter))
                m += QStringLiteral(" גרור פעם אחת את השיר בעכבר לדק ") + letter +
                     QStringLiteral(" — ואז Shift ילמד את המקום.");
        }
    }
    // The window moved since the look: its points are no longer where the decks and the list are.
    // One look more; a window still on the move is not dropped on.
    if (from_look && window_moved(*seen)) {
        qCInfo(lcLoader, "%s: the window moved since the look; looking again", qUtf8Printable(what));
        mark_look_used();
        m_services.forget_last_look();
        pos.reset();
        if (deck_ != PREP)
            via.reset();
        std::optional<LookResult> again = _look(std::nullopt, &why);
        if (again && window_moved(*again)) {
            why = QStringLiteral("the window moved");
        } else if (again) {
            pos = to_qpoint(deck_ == PREP ? again->prep : again->decks.get(letter.at(0).toLatin1()));
            if (deck_ != PREP && pos)
                via = QStringLiteral("screen");
            if (!pos)
                why = unseen(*again);
            seen = std::move(again);
        }
    }
    if (!pos && spot) {
        pos = spot;
        via = QStringLiteral("spot");
    }
    // The pointer reaches only what a screen shows: a deck of a window partly off the screen (or
    // in a gap between monitors), or under another program's window, is dragged to at another
    // point of it that shows, where the look knows how far the deck reaches; else not at all.
    if (const platform::Sight sight = pos ? platform::dj_window_sight(pos->x(), pos->y()) : platform::Sight::Shown;
        sight != platform::Sight::Shown) {
        const QString hidden =
            QStringLiteral("its drop point (%1, %2) %3")
                .arg(pos->x())
                .arg(pos->y())
                .arg(sight == platform::Sight::OffScreen ? QStringLiteral("is on no screen")
                                                         : QStringLiteral("lies under another program's window"));
        std::optional<screen::Rect> area = deck_ != PREP && via == QLatin1String("screen") && seen
                                               ? seen->decks.area(letter.at(0).toLatin1())
                                               : std::nullopt;
        // A look tells a deck's point early, before it has read how far the deck reaches (the
        // letter on its header): for a point no screen shows, the whole look's reach counts.
        if (deck_ != PREP && via == QLatin1String("screen") && seen && look() && look()->valid()) {
            const char l = letter.at(0).toLatin1();
            if (const std::optional<LookResult> whole = look()->result();
                whole && whole->decks.get(l) == seen->decks.get(l))
                area = whole->decks.area(l);
        }
        const std::optional<QPoint> shown =
            area ? platform::dj_window_shown_point({area->left, area->top, area->right + 1, area->bottom + 1}, pos->x(),
                                                   pos->y())
                 : std::nullopt;
        if (shown) {
            qCInfo(lcLoader, "load %s: %s; dropping at (%d, %d), on the part of the deck that shows",
                   qUtf8Printable(what), qUtf8Printable(hidden), shown->x(), shown->y());
            pos = shown;
        } else {
            why = hidden + (deck_ == PREP ? QString()
                            : area        ? QStringLiteral(", nor does any other point of the deck's area %1 show")
                                         .arg(screen::rect_text(*area))
                                   : QStringLiteral(", and how far the deck reaches around it is not known"));
            m = deck_ == PREP ? unshown_prep(app) : unshown_deck(deck_, app);
            pos.reset();
        }
    }
    if (!pos) {
        qCInfo(lcLoader, "load %s: nothing dropped: %s", qUtf8Printable(what), qUtf8Printable(why));
        if (deck_ != PREP)
            _report_miss(letter, QStringLiteral("not found"), view);
        emit message(noted(m));
        return;
    }

    busy = true;
    host->set_auto_loading(true);
    deck = deck_;
    tracks = songs;
    if (deck_ != PREP)
        host->set_last_loaded(songs.first());
    target = *pos;
    home = host->window_pos();
    orig = platform::cursor_pos();
    src = host->drag_start();
    started = OneShot();
    taken = std::make_shared<std::atomic<bool>>(false);
    DragPlan plan{src, target, started, ++m_load_id, taken};
    m_scripts.start([plan, link = m_link] { _mouse_script(plan, link); });
}

std::optional<LookResult> DeckLoader::_look(std::optional<char> deck, QString *why) {
    auto say = [why](const char *text) {
        if (why)
            *why = QString::fromLatin1(text);
    };
    screen::Finder *f = look();
    if (f && f->valid()) {
        std::optional<LookResult> view = deck ? f->result_for(*deck) : f->result();
        if (!view)
            say(f->looking() ? "no look yet (the look of this opening still runs)" : "the look failed");
        return view;
    }
    if (platform::GRAB_WINDOW_ALWAYS()) {
        if (f)
            f->set_valid(false);
        std::optional<LookResult> view;
        if (auto shot = m_services.capture())
            view = m_services.analyze(*shot, true);
        if (view && (!view->decks.empty() || view->prep))
            return view;
        qCInfo(lcLoader, "window-only look found nothing; stepping aside for a screen look");
    }
    const QPoint back = host->window_pos();
    host->set_auto_loading(true);
    host->park();
    QCoreApplication::processEvents();
    QThread::msleep(50);
    std::optional<screen::ScreenShot> shot;
    try {
        shot = m_services.capture();
    } catch (...) {
        host->unpark(back);
        host->set_auto_loading(false);
        throw;
    }
    host->unpark(back);
    // The window manager puts the window back in its own time; the drag that may follow presses
    // on the window, so give it a moment to be in place again.
    QElapsedTimer settle;
    settle.start();
    do {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    } while (settle.elapsed() < 80);
    host->set_auto_loading(false);
    if (f)
        f->set_valid(false);
    if (!shot) {
        say("the look failed (no picture of the DJ program's window)");
        return std::nullopt;
    }
    std::optional<LookResult> view = m_services.analyze(*shot, true);
    if (!view)
        say("the look failed (no text recognition)");
    return view;
}

QString DeckLoader::load_name() const {
    return deck == PREP ? QStringLiteral("prep") : QStringLiteral("deck ") + deck_letter(deck);
}

bool DeckLoader::window_moved(const LookResult &view) const {
    if (view.rect.width() == 0 && view.rect.height() == 0)
        return false;
    const std::optional<platform::Rect> now = _rect();
    return now && (now->left != view.rect.left || now->top != view.rect.top || now->right != view.rect.right ||
                   now->bottom != view.rect.bottom);
}

bool DeckLoader::keep_found(TrackList &songs, int deck_, const QString &what) {
    // A song deleted or renamed on the disk since the scan is not handed to the DJ program: its
    // row leaves the list, the library forgets it, and the DJ is told. A song whose drive or
    // folder is away is not handed over either, but stays: the DJ is told to connect the drive.
    m_gone_note.clear();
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
    m_gone_note = gone_text(missing, deck_, false);
    songs = kept;
    return true;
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
    QString out = m_gone_note;
    m_gone_note.clear();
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
