// Rekordbox's preparation list (its Tag List) filled by keyboard: search, verify, select, send.
#include "loader/deckloader.h"

#include "core/guard.h"
#include "core/settings.h"
#include "kit/bidi.h"
#include "loader/loaderlog.h"
#include "text/hotkeys.h"

#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace velmora::loader {

namespace {

// The loader is going away: the tag-list script ends at its next pause.
struct ScriptStopped {};

QString opt_text(const std::optional<int> &v) { return v ? QString::number(*v) : QStringLiteral("None"); }

// Trimmed of the white space the house rules name.
QString trim_ws(const QString &s) {
    // Compares single UTF-16 units. That is enough, since each character listed fits in one unit
    // and half of a surrogate pair matches none of them.
    const auto ws = [](char32_t c) {
        return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
               (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
    };
    qsizetype b = 0, e = s.size();
    while (b < e && ws(s.at(b).unicode()))
        ++b;
    while (e > b && ws(s.at(e - 1).unicode()))
        --e;
    return s.mid(b, e - b);
}

} // namespace

// Sleeps in slices of at most 20 ms and looks at m_stopping before each, so a closing loader does
// not wait for a long pause to end. The flag is tested even for a pause of zero. The exception
// unwinds the whole script, so call this only where ScriptStopped is caught.
void DeckLoader::rb_wait(double seconds) const {
    using Clock = std::chrono::steady_clock;
    // rb_wait_scale stretches or shrinks the pauses together: 0.3 s at a scale of 2 lasts 0.6 s.
    const Clock::time_point end = Clock::now() + std::chrono::microseconds(qint64(seconds * rb_wait_scale * 1e6));
    for (;;) {
        if (m_stopping)
            throw ScriptStopped{};
        const Clock::duration left = end - Clock::now();
        if (left <= Clock::duration::zero())
            return;
        std::this_thread::sleep_for(std::min<Clock::duration>(left, std::chrono::milliseconds(20)));
    }
}

QString DeckLoader::_rb_find_key() const { return platform::RB_SEARCH_KEY(); }

QString DeckLoader::_rb_tag_key() const {
    // The name of the setting comes from the platform, and that name also picks the default key
    // when nothing is stored.
    const QString name = platform::RB_TAG_SETTING();
    const QString v = settings->get(name).to_string();
    if (!v.isEmpty())
        return v;
    return name == QLatin1String("rb_tag_key_mac") ? QStringLiteral("ctrl+l") : QStringLiteral("alt+l");
}

// The key as the Hebrew texts name it: a fragment of its own, so that a key such as "Shift+↑"
// keeps its order in the line.
QString DeckLoader::_rb_tag_label() const { return kit::ltr(text::hotkeys::label(_rb_tag_key())); }

// Search texts from the narrowest to the widest, without empty ones or repeats. Title "Song",
// artist "Artist" and file "Song.mp3" give "Song Artist" and "Song", as the file's stem repeats
// the title. Without a title the artist is not searched alone; only the stem is left. The script
// moves to the next text only when one finds nothing.
QStringList DeckLoader::_rb_queries(const library::Track &t) {
    const QString title = trim_ws(t.title);
    const QString stem = trim_ws(QFileInfo(t.path).completeBaseName());
    const QStringList candidates{title.isEmpty() ? QString() : trim_ws(title + QStringLiteral(" ") + t.artist), title,
                                 stem};
    QStringList out;
    for (const QString &c : candidates)
        if (!c.isEmpty() && !out.contains(c))
            out.append(c);
    return out;
}

// Passes a row of gates before anything is typed: keys can be sent, the user has confirmed the
// shortcut, and the list with a row to click is readable. Each gate that fails tells the user and
// returns with busy untouched. Only then does the script start, on m_scripts.
void DeckLoader::_rb_tag_start(const TrackList &songs) {
    if (!platform::can_type_keys()) {
        qCInfo(lcLoader, "load prep: nothing dropped: keys cannot be typed on this system");
        emit message(noted(QStringLiteral("הוספה ל-Tag List ב-Rekordbox עוד לא נתמכת במחשב הזה.")));
        return;
    }
    // Set by answer_tag once the user agrees. Until then no key goes out, because the shortcut
    // must first exist in Rekordbox.
    if (!settings->get(QStringLiteral("rb_tag_ready")).to_bool(false)) {
        host->show_tag_row(QStringLiteral("פעם אחת ב-Rekordbox: ") +
                               kit::steps({QStringLiteral("Preferences"), QStringLiteral("Keyboard"),
                                           QStringLiteral("Edit"), QStringLiteral("Browse")}) +
                               QStringLiteral(", ולתת ל-'Add selected tracks to Tag List' את הקיצור ") +
                               _rb_tag_label() + QStringLiteral(". קיצור אחר? בוחרים ב-⚙ ← דקים וטעינה."),
                           true);
        qCInfo(lcLoader, "rekordbox tag list: key not confirmed yet, nothing sent");
        if (const QString told = noted({}); !told.isEmpty())
            emit message(told);
        return;
    }
    host->hide_tag_row();
    QString why = QStringLiteral("no track list on screen");
    const std::optional<LookResult> view = _look(std::nullopt, &why);
    const std::optional<screen::BrowserInfo> browser = view ? view->browser : std::nullopt;
    if (browser && browser->no_time) {
        qCInfo(lcLoader, "rekordbox tag list: no Time column on screen, nothing sent");
        host->show_tag_row(
            QStringLiteral(
                "השיר לא נוסף: העמודה Time מוסתרת ב-Rekordbox. אם פתוח לוח מידע מימין לרשימה, סגור אותו בכפתור i שבצד "
                "ימין למטה. אם לא, גלול את הרשימה ימינה. אחר כך פתח שוב את החיפוש ולחץ ") +
                kit::ltr(QStringLiteral("Shift+↑")) + QStringLiteral("."),
            false);
        if (const QString told = noted({}); !told.isEmpty())
            emit message(told);
        return;
    }
    // The row is needed as well as the list: its position is the script's fallback for clicking.
    if (!browser || !browser->row) {
        qCInfo(lcLoader, "load prep: nothing dropped: %s", qUtf8Printable(why));
        emit message(noted(
            QStringLiteral("לא מצאתי את רשימת השירים של Rekordbox על המסך. פתח את הדפדפן של Rekordbox ונסה שוב ") +
            kit::ltr(QStringLiteral("Shift+↑")) + QStringLiteral(".")));
        return;
    }
    // From here on the script owns busy and clears it on its way out, whether it finishes, fails
    // or is stopped.
    busy = true;
    // One run takes at most ten songs; of twelve, the last two are left out.
    tracks = songs.mid(0, 10);
    // The pointer's place is noted before the script moves it, and the keyboard's state is kept in
    // _rb_kb below; the script puts both back at its end.
    orig = platform::cursor_pos();
    host->hide_popup(true);
    _rb_kb = platform::keyboard_english();
    const QPoint row0(browser->row->x, browser->row->y);
    const std::optional<int> count0 = browser->count;
    const TrackList list = tracks;
    // The songs, the row and the count are captured by value, since the script goes on after this
    // method's locals are gone.
    m_scripts.start([this, list, row0, count0] { core::guard::call([&] { _rb_tag_script(list, row0, count0); }); });
}

// The confirmation is stored before load(PREP), so that a run reaching _rb_tag_start again passes
// its gate instead of asking once more.
void DeckLoader::answer_tag(bool yes) {
    host->hide_tag_row();
    if (!yes)
        return;
    settings->set(QStringLiteral("rb_tag_ready"), true);
    qCInfo(lcLoader, "rekordbox tag list: the user confirmed the key %s", qUtf8Printable(_rb_tag_key()));
    load(PREP);
}

// Count and row are read independently: a list can give its count and still have no row to click.
std::pair<std::optional<int>, std::optional<QPoint>> DeckLoader::_rb_list() {
    const std::optional<screen::BrowserInfo> browser = rb_browser();
    if (!browser)
        return {std::nullopt, std::nullopt};
    std::optional<QPoint> row;
    if (browser->row)
        row = QPoint(browser->row->x, browser->row->y);
    return {browser->count, row};
}

// Takes a new picture at each call. A failed capture, a failed analysis and a window without a
// list all come back as nullopt, so callers cannot tell them apart.
std::optional<screen::BrowserInfo> DeckLoader::rb_browser() {
    if (auto shot = m_services.capture())
        if (auto view = m_services.analyze(*shot, false))
            return view->browser;
    return std::nullopt;
}

// Returns the last reading whether or not it satisfied shown, so the caller has to test the result
// itself, as _rb_select does.
std::optional<screen::BrowserInfo>
DeckLoader::rb_watch(double seconds, const std::function<bool(const std::optional<screen::BrowserInfo> &)> &shown) {
    // A reading of the list costs little once the window was read: only what changed is read
    // again. Rekordbox's answer is taken as soon as the screen shows it, and never later than
    // after `seconds`, as a fixed pause would.
    using Clock = std::chrono::steady_clock;
    // The end is fixed before the first pause, so that pause counts as part of the time allowed.
    const Clock::time_point end = Clock::now() + std::chrono::microseconds(qint64(seconds * rb_wait_scale * 1e6));
    rb_wait(RB_FIRST_LOOK);
    for (;;) {
        std::optional<screen::BrowserInfo> browser = rb_browser();
        // The clock is looked at after a reading, so there is at least one reading even when the
        // time is very short.
        if (shown(browser) || Clock::now() >= end)
            return browser;
        rb_wait(RB_LOOK_AGAIN);
    }
}

// The tag key acts on whatever is selected, so success needs both signs: exactly one song in the
// list and a row seen as selected. A value that could not be read counts as a failure. The second
// click gets more time, 0.75 s instead of 0.45 s.
bool DeckLoader::_rb_select(QPoint row) {
    for (int k = 0; k < 2; ++k) {
        platform::click(row.x(), row.y());
        const std::optional<screen::BrowserInfo> browser =
            rb_watch(0.45 + 0.3 * k, [](const auto &b) { return b && b->count == 1 && b->selected == true; });
        const std::optional<int> n = browser ? browser->count : std::nullopt;
        const std::optional<bool> sel = browser ? browser->selected : std::nullopt;
        if (n == 1 && sel == true)
            return true;
        qCInfo(lcLoader, "rekordbox tag list: row not selected (count %s, selected %s)", qUtf8Printable(opt_text(n)),
               sel ? (*sel ? "True" : "False") : "None");
    }
    return false;
}

// Types q into the search box and reads the answer. The caller passes as before the count from the
// start of the run, and a changed count is the only proof that the search worked. If the count is
// still the same, the search is typed once more with a longer pause, 0.6 s instead of 0.3 s.
DeckLoader::RbSearch DeckLoader::_rb_search(const QString &q, std::optional<int> before) {
    RbSearch r;
    for (int k = 0; k < 2; ++k) {
        platform::press_keys(_rb_find_key());
        rb_wait(0.3 + 0.3 * k);
        platform::paste_text(q);
        // The list took the search once its count changed, and stands when two readings agree.
        // Without a count of more than one before it, nothing on screen tells its answer: the
        // whole pause, then one reading.
        if (before && *before > 1) {
            // Holds the previous reading, so the first one can never settle. With 500 songs
            // before, the readings 500, 3, 3 settle at the third: the first still shows the old
            // list, the second has nothing to agree with.
            std::optional<int> last;
            const std::optional<screen::BrowserInfo> browser = rb_watch(0.8, [&](const auto &b) {
                const std::optional<int> n = b ? b->count : std::nullopt;
                const bool settled = n && *n != *before && n == last;
                last = n;
                return settled;
            });
            r.count = browser ? browser->count : std::nullopt;
            r.row = browser && browser->row ? std::optional<QPoint>(QPoint(browser->row->x, browser->row->y))
                                            : std::nullopt;
        } else {
            rb_wait(0.8);
            std::tie(r.count, r.row) = _rb_list();
        }
        // Only a changed count shows that the box took the key and the text.
        r.reacted = before && r.count && *r.count != *before;
        // Another try makes sense only when a usable count stayed the same. An unreadable count
        // differs from before too and returns here, leaving r.count empty for the caller to
        // report.
        if (!before || *before <= 1 || r.count != before)
            return r;
        qCInfo(lcLoader, "rekordbox tag list: search did not react, again");
    }
    return r;
}

// Empties the search box, where shown is the count of the filtered list. Any other count, or none
// readable, ends the work; the same count means the filter still stands and leads to another try,
// three in all. Without shown there is nothing to compare, so one round has to do.
void DeckLoader::_rb_clear(std::optional<int> shown) {
    for (int k = 0; k < 3; ++k) {
        // A repeat first brings the window to the front again, in case the keys went elsewhere.
        if (k > 0) {
            platform::set_foreground(platform::traktor_window());
            rb_wait(0.3);
        }
        platform::press_keys(_rb_find_key());
        rb_wait(0.35 + 0.25 * k);
        platform::press_keys(QStringLiteral("backspace"));
        std::optional<int> n;
        if (shown) {
            const std::optional<screen::BrowserInfo> browser =
                rb_watch(0.6, [&](const auto &b) { return !(b && b->count == shown); });
            n = browser ? browser->count : std::nullopt;
        } else {
            rb_wait(0.6);
            n = _rb_list().first;
        }
        if (!n || !shown || n != shown)
            return;
        qCInfo(lcLoader, "rekordbox tag list: search not cleared, again");
        rb_wait(0.3);
    }
}

// Handles the songs one after another: search, select the single match, send the tag key. The
// first song that fails ends the run, so later songs are not tried, while those already sent stay
// in sent. Pointer, keyboard and busy are put back on every way out.
void DeckLoader::_rb_tag_script(const TrackList &songs, QPoint row0, std::optional<int> count0) {
    TrackList sent;
    std::optional<QString> problem;
    bool stopped = false;
    try {
        const QString key = _rb_tag_key();
        // A key the user still holds from the shortcut that started this, such as Shift, would
        // join the keys typed below and change their meaning.
        platform::wait_modifiers_up(1.5);
        rb_wait(0.25);
        if (const auto w = platform::traktor_window()) {
            platform::set_foreground(w);
            rb_wait(0.1);
        }
        std::optional<int> last_count;
        bool searched = false; // some search visibly took the search key: the box holds our text
        for (const TrackPtr &t : songs) {
            const QString name = song_name(*t);
            std::optional<QPoint> to_select;
            for (const QString &q : _rb_queries(*t)) {
                const RbSearch s = _rb_search(q, count0);
                qCInfo(lcLoader, "rekordbox tag list: search '%s' -> %s songs", qUtf8Printable(q),
                       qUtf8Printable(opt_text(s.count)));
                // The order of the tests matters: an unreadable count first, then a search that
                // did not react, and only then the number of matches. A count of 0 passes them
                // all, and the loop tries the next search text.
                if (!s.count) {
                    problem = QStringLiteral("לא הצלחתי לקרוא את רשימת השירים של Rekordbox, אז לא הוספתי.");
                    break;
                }
                if (!s.reacted) {
                    // Whatever the list shows now, it is not the answer to this search.
                    problem = QStringLiteral("החיפוש של Rekordbox לא הגיב, אז לא הוספתי.");
                    break;
                }
                searched = true;
                last_count = s.count;
                if (*s.count == 1) {
                    // If the filtered row's position was not read, the row position from before
                    // the search serves instead.
                    to_select = s.row ? *s.row : row0;
                    break;
                }
                // Several matches are left for the user to choose from, so a wrong version of a
                // song is not sent.
                if (*s.count > 1) {
                    problem = QStringLiteral("נמצאו ב-Rekordbox ") + QString::number(*s.count) +
                              QStringLiteral(" שירים שמתאימים ל-'") + name +
                              QStringLiteral("'. השארתי אותם מסוננים — סמן את הנכון ולחץ ") + _rb_tag_label() +
                              QStringLiteral(".");
                    break;
                }
            }
            if (to_select) {
                if (_rb_select(*to_select)) {
                    platform::press_keys(key);
                    rb_wait(0.7);
                    // Means that the key went out, not that Rekordbox was seen to add the song.
                    sent.append(t);
                    qCInfo(lcLoader, "rekordbox tag list: key sent for %s", qUtf8Printable(t->path));
                    continue;
                }
                problem = QStringLiteral("לא הצלחתי לסמן את '") + name +
                          QStringLiteral("' ב-Rekordbox, אז לא שלחתי אותו ל-Tag List.");
                break;
            }
            // Reached with no problem set when no search text found the song.
            if (!problem)
                problem = QStringLiteral("'") + name +
                          QStringLiteral("' לא נמצא ברשימה שפתוחה עכשיו ב-Rekordbox. Rekordbox מוסיף ל-Tag List רק "
                                         "שירים שכבר אצלו — טען אותו פעם אחת לדק (") +
                          kit::ltr(QStringLiteral("Shift+←/→")) + QStringLiteral(") ונסה שוב.");
            break;
        }
        // Recognises the "several matches" message by its first word and then leaves the filtered
        // list standing for the user. Whoever rewords that message must change this test too, or
        // the filter will be cleared under the user's hands.
        if (!(problem && problem->startsWith(QStringLiteral("נמצאו")))) {
            // Backspace goes out only into a box that showed it took the search key.
            if (searched)
                _rb_clear(last_count == count0 ? std::nullopt : last_count);
            platform::click(row0.x(), row0.y());
        }
    } catch (const ScriptStopped &) {
        stopped = true;
        qCInfo(lcLoader, "rekordbox tag list: stopped, the program is closing");
    } catch (...) {
        // A problem noted before the exception is kept, as it says more than the general message.
        log_failure("rekordbox tag list", std::current_exception());
        if (!problem)
            problem = QStringLiteral("משהו השתבש בהוספה ל-Tag List.");
    }
    // The pointer and the keyboard go back as they were, even when the run was cut short.
    core::guard::call([&] { platform::move_mouse(orig.x(), orig.y()); });
    if (_rb_kb) {
        // Copied before the reset, so the saved state is cleared even if restoring it fails.
        const auto kb = _rb_kb;
        _rb_kb.reset();
        core::guard::call([&] { platform::keyboard_restore(kb); });
    }
    // The loader is closing, so no result is announced.
    if (stopped) {
        busy = false;
        return;
    }
    // The run has filtered and clicked the list, so the finder's earlier look no longer counts.
    if (screen::Finder *f = look())
        f->set_valid(false);
    busy = false;
    QString text;
    // Both parts can appear together: with two songs sent and the third not found, the text gives
    // the number sent and then the problem.
    if (!sent.isEmpty()) {
        text = sent.size() == 1 ? QStringLiteral("שיר אחד נשלח ל-Tag List")
                                : QString::number(sent.size()) + QStringLiteral(" שירים נשלחו ל-Tag List");
        if (problem)
            text += QStringLiteral(" ") + *problem;
    } else if (problem) {
        text = *problem;
    }
    // The lock spans the test and the emit, so code that clears the loader under this mutex cannot
    // do so between the two.
    std::lock_guard lock(m_link->mutex);
    if (m_link->loader)
        emit _rb_done(sent, text);
}

// The songs sent are marked even when the run ended with a problem.
void DeckLoader::on_rb_done(const TrackList &sent, const QString &text) {
    if (!sent.isEmpty())
        host->mark_prep_added(sent);
    if (const QString told = noted(text); !told.isEmpty())
        emit message(told);
}

} // namespace velmora::loader
