// 🌍 What DJs played around the reference song in published sets, and turning a song name from a
// set list or an online playlist into the DJ's file, a Telegram song or an idea row.
#include "ui/searchpopup.h"

#include "core/guard.h"
#include "library/library.h"
#include "search/search.h"
#include "text/keys.h"
#include "text/textutil.h"
#include "ui/playlistside.h"
#include "ui/services.h"

#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QSignalBlocker>

#include <algorithm>
#include <tuple>
#include <unordered_map>

namespace velmora::ui {

namespace {

using library::Source;

// Words of a text in search form that are longer than one character.
QStringList query_words(const QString &text) {
    QStringList out;
    for (const QString &w : text::normalize(text).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (w.size() > 1)
            out << w;
    return out;
}

// Builds a row for a song the DJ has no file or Telegram post of. The name is cut at its first " -
// ", so "A - B - C" gives artist "A" and title "B - C"; without a separator the whole name becomes
// the artist and the title stays empty. Source::World is what match_song later tests to tell that
// nothing was found. finalize comes last, once the fields are set.
TrackPtr idea_row(const QString &name) {
    auto t = std::make_shared<Track>(name);
    const qsizetype cut = name.indexOf(QStringLiteral(" - "));
    t->artist = trim_space(cut >= 0 ? name.left(cut) : name);
    t->title = cut >= 0 ? trim_space(name.mid(cut + 3)) : QString();
    t->source = Source::World;
    t->finalize();
    return t;
}

// The DJ's own file among the tracks for the words (first in the system's song order), else
// the first Telegram song for them; none when neither has one.
TrackPtr find_song(const library::Library *m_library, TelegramLink *m_telegram, const QStringList &words) {
    if (const library::SnapshotPtr snap = m_library->snapshot()) {
        // One pass that keeps the least track by sorts_before, so the choice among several copies
        // does not depend on the order _match returns them in.
        TrackPtr best;
        for (const TrackPtr &t : search::Searcher::_match(snap->tracks, words))
            if (t->source == Source::Local && (!best || search::sorts_before(*t, *best)))
                best = t;
        if (best)
            return best;
    }
    if (m_telegram) {
        if (const auto tg = m_telegram->tracks(); tg && !tg->empty()) {
            const search::TrackList hits = search::Searcher::_match(*tg, words);
            if (!hits.empty())
                return hits.front();
        }
    }
    return nullptr;
}

} // namespace

void SearchPopup::show_world() {
    if (m_side->state().is_open())
        m_side->exit();
    // The song the look-up is about, with a text saying where it came from, which later stands in
    // the status line.
    const auto [ref, where] = reference_track();
    if (!ref) {
        show_message(QStringLiteral("אין שיר לחפש אחריו — חפש ובחר שיר, או הפעל Broadcast ב-Traktor."));
        return;
    }
    // Stored before the look-up starts, because on_world_done accepts an answer only when its ref
    // is this same object.
    m_world_ref = ref;
    m_world_where = where;
    if (m_world_link) {
        if (!m_world_link->lookup(ref))
            return;
    } else {
        // No DJ-set source installed: the look-up ends at once with an empty final answer.
        QMetaObject::invokeMethod(
            this, [this, r = ref] { core::guard::call([&] { on_world_done(r, {}, QString(), true); }); },
            Qt::QueuedConnection);
    }
    // The mode changes only once a look-up is under way; a refused one leaves the window as it
    // was. The queued empty answer runs from the event loop, after this line. Called directly, it
    // would come before Mode::World is set and on_world_done would drop it.
    leave_search(Mode::World);
    m_status->setText(QStringLiteral("🌍 מחפש בסטים של דיג'יים בארץ ובעולם: ") + ref->display + QStringLiteral("…"));
}

// Can run more than once for one look-up: partial answers first, then one with final set. Each
// answer rebuilds the whole list from its own rows and adds nothing to the earlier ones.
void SearchPopup::on_world_done(const TrackPtr &ref, const online::world::Rows &rows, const QString &error,
                                bool final) {
    // Drops an answer that comes too late: for an earlier reference song, for a hidden window, or
    // after the DJ went on to another mode.
    if (!ref || ref != m_world_ref || !isVisible() || m_mode != Mode::World)
        return;
    // An empty partial answer proves nothing yet, so the searching line stays.
    if (!final && rows.isEmpty())
        return;
    if (!error.isEmpty()) {
        show_message(QStringLiteral("🌍 ") + error);
        return;
    }
    if (rows.isEmpty()) {
        show_message(QStringLiteral("🌍 אף דיג'יי (בארץ או בעולם) לא תיעד מה ניגן ליד ") + ref->display +
                     QStringLiteral(" — נסה ★") +
                     (m_world_link && m_world_link->il_syncing()
                          ? QStringLiteral("  (הסטים של הדיג'יים הישראלים עוד נאספים מיוטיוב…)")
                          : QString()));
        return;
    }
    // kind puts Israeli sets (0) before the others (1), total is the score with its key and tempo
    // bonus, and pos is the row's place in the answer, which settles ties.
    struct Work {
        int kind;
        double total;
        int pos;
        TrackPtr track;
        QString reason;
    };
    std::vector<Work> work;
    std::unordered_map<TrackPtr, bool> taken;
    int il = 0, fitting = 0;
    for (int pos = 0; pos < rows.size(); ++pos) {
        const online::world::Row &row = rows[pos];
        // match_world returns an idea row when it finds nothing, so t is not null. Only then does
        // a track supplied with the row itself take its place.
        TrackPtr t = match_world(row.name);
        if (t->source == Source::World && row.track)
            t = row.track;
        // Two names can lead to the same track. The first one keeps its place and reason; a later
        // one is skipped and its counts are not added.
        if (!taken.emplace(t, true).second)
            continue;
        const double after = row.after, before = row.before;
        const QString side = after != 0 && before != 0 ? QStringLiteral("לפני ואחרי")
                             : after != 0              ? QStringLiteral("אחרי")
                                                       : QStringLiteral("לפני");
        const bool is_il = row.src == QLatin1String("il");
        QString reason;
        double score;
        if (is_il) {
            ++il;
            // A missing count (0) reads as one set.
            const int n = row.count ? row.count : 1;
            reason = QStringLiteral("🇮🇱 ") +
                     (n == 1 ? QStringLiteral("בסט אחד")
                             : QStringLiteral("ב-") + QString::number(n) + QStringLiteral(" סטים")) +
                     QStringLiteral(" · ") + side;
            // Being played after the song weighs more than before it: after 3 and before 2 give 3
            // + 1.4 = 4.4.
            score = after + 0.7 * before;
        } else {
            // A row that knows on which side of the song it was played says so and counts by it;
            // one that knows only in how many sets, by those.
            const int n = row.count;
            const bool sided = row.after != 0 || row.before != 0;
            reason = n == 1 ? QStringLiteral("🌍 בסט אחד")
                            : QStringLiteral("🌍 ב-") + QString::number(n) + QStringLiteral(" סטים");
            if (sided)
                reason += QStringLiteral(" · ") + side;
            // Without a side the number of sets stands in for after: a count of 5 scores 5. With
            // only before known, say 2, the score is 1.4 whatever the count.
            score = (sided ? after : double(n)) + 0.7 * before;
        }
        // An unknown key on either side is no fit.
        const bool key_fit = !ref->key.isEmpty() && !t->key.isEmpty() && text::keys::harmonic_match(ref->key, t->key);
        const double f = text::keys::bpm_fit(ref->bpm, t->bpm);
        if (key_fit || f > 0) {
            ++fitting;
            reason += QStringLiteral(" · ") + (key_fit && f > 0 ? QStringLiteral("מתאים בסולם ובקצב")
                                               : key_fit        ? QStringLiteral("מתאים בסולם")
                                                                : QStringLiteral("מתאים בקצב"));
        }
        // The bonus moves a row only within its kind. A score of 4.4 with a fitting key and f of
        // 0.5 totals 6.4.
        work.push_back({is_il ? 0 : 1, score + (key_fit ? 1.5 : 0.0) + f, pos, t, reason});
    }
    // Negating total puts the highest first. pos differs for each row, so the order is fully
    // determined although std::sort is not stable.
    std::sort(work.begin(), work.end(), [](const Work &a, const Work &b) {
        return std::make_tuple(a.kind, -a.total, a.pos) < std::make_tuple(b.kind, -b.total, b.pos);
    });
    TrackList list;
    Reasons why;
    for (const Work &w : work) {
        list << w.track;
        why[w.track] = w.reason;
    }
    // Read before clear_box and fill replace the rows. Only the final answer restores the current
    // row.
    const TrackPtr keep = final && !results().isEmpty() ? selected_track() : nullptr;
    clear_box();
    fill(list, std::move(why));
    if (keep) {
        // Compares pointers: a song matched to the same object again is found, an idea row built
        // afresh for this answer is not.
        const qsizetype at = results().indexOf(keep);
        if (at >= 0)
            select_row(int(at));
    }
    // Counted over results() and not list, since fill leaves out songs the library forgets.
    int local = 0, tg = 0;
    for (const TrackPtr &t : results()) {
        local += t->source == Source::Local;
        tg += t->source == Source::Telegram;
    }
    // Written after fill, which can itself rewrite the status line through drop_stale_count.
    m_status->setText(QStringLiteral("🌍 מה מנגנים ליד (") + m_world_where + QStringLiteral("): ") + ref->display +
                      QStringLiteral("   ·   🇮🇱 ") + QString::number(il) + QStringLiteral(" מדיג'יים ישראלים   ·   ") +
                      QString::number(fitting) + QStringLiteral(" מתאימים בסולם/קצב   ·   יש לך ") +
                      QString::number(local) + QStringLiteral(", בטלגרם ") + QString::number(tg) +
                      (final ? QString() : QStringLiteral("   ·   🌍 עוד מחפש בסטים בעולם…")));
}

// Looks for at most two words of the main artist together with the words of the core title. A name
// without " - " counts as artist only, so just its first two words are searched. With no usable
// words the search is skipped and the idea row is the answer.
TrackPtr SearchPopup::match_world(const QString &name) {
    const qsizetype cut = name.indexOf(QStringLiteral(" - "));
    const QString artist = cut >= 0 ? name.left(cut) : name;
    const QString title = cut >= 0 ? name.mid(cut + 3) : QString();
    QStringList words = query_words(main_artist(artist)).mid(0, 2);
    words << query_words(core_title(title));
    if (!words.isEmpty())
        if (TrackPtr t = find_song(m_library, m_telegram, words))
            return t;
    return idea_row(name);
}

// Tries artist and title together first, then the title alone. The bool is true only for a song
// found by title alone, so the caller can tell the weaker match.
std::pair<TrackPtr, bool> SearchPopup::match_song(const QString &artist, const QString &title) {
    const TrackPtr full = match_world(artist.isEmpty() ? title : artist + QStringLiteral(" - ") + title);
    // Without an artist the first search already used the title, so there is no second try.
    if (full->source != Source::World || artist.isEmpty())
        return {full, false};
    const QStringList words = query_words(core_title(title));
    // Built once, on the first call, and normalized the same way as query_words, or the words
    // would not compare equal.
    static const QSet<QString> generic = [] {
        QSet<QString> s;
        for (const QString &w : GENERIC_WORDS)
            s.insert(text::normalize(w));
        return s;
    }();
    const bool all_generic =
        std::all_of(words.begin(), words.end(), [&](const QString &w) { return generic.contains(w); });
    // A title alone must be distinctive. Its words, joined without spaces, need four characters:
    // "abc" is refused, "ab cd" passes. toUcs4 counts a character outside the basic plane once,
    // where QString::size would count two.
    if (words.isEmpty() || words.join(QString()).toUcs4().size() < 4 || all_generic)
        return {full, false};
    if (TrackPtr t = find_song(m_library, m_telegram, words))
        return {t, true};
    return {full, false};
}

} // namespace velmora::ui
