// Suggestion modes: the mode state with its gold frame and counters, the Tab cycle, the song now
// and the reference song, and the ★ (play history), 🎯 (key and tempo) and 🆕 (new files) lists.
#include "ui/searchpopup.h"

#include "core/guard.h"
#include "library/library.h"
#include "search/history.h"
#include "search/nowplaying.h"
#include "text/keys.h"
#include "text/textutil.h"
#include "ui/helpers.h"
#include "ui/playlistside.h"
#include "ui/services.h"

#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <tuple>

Q_DECLARE_LOGGING_CATEGORY(lcUi)

namespace velmora::ui {

namespace {

using library::Source;

void restyle(QWidget *w, const char *prop, bool want) {
    const QVariant have = w->property(prop);
    if (have.isValid() && have.toBool() == want)
        return;
    w->setProperty(prop, want);
    w->style()->unpolish(w);
    w->style()->polish(w);
}

QStringList words_of(const QString &text) {
    QStringList out;
    for (const QString &w : text::normalize(text).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        out << w;
    return out;
}

} // namespace

// ---- the mode

void SearchPopup::set_mode(Mode mode) {
    if (mode != m_mode && mode != Mode::Search) {
        if (const auto &count = services().count)
            count(QStringLiteral("mode_") + mode_name(mode));
    }
    m_mode = mode;
    const std::pair<QPushButton *, Mode> buttons[] = {
        {m_star, Mode::Star}, {m_globe, Mode::World}, {m_match_btn, Mode::Match}, {m_new_btn, Mode::New}};
    for (const auto &[button, which] : buttons)
        if (button)
            restyle(button, "active", mode == which);
    if (m_edit)
        restyle(m_edit, "dim", mode != Mode::Search);
}

// Enters a suggestion mode with its list: the typed query is remembered, the box emptied without
// counting as typing, the reasons replaced whole before the list draws them.
void SearchPopup::show_suggestions(Mode mode, const QList<std::pair<TrackPtr, QString>> &rows) {
    leave_search(mode);
    clear_box();
    Reasons why;
    TrackList tracks;
    for (const auto &[t, reason] : rows) {
        why[t] = reason;
        tracks << t;
    }
    fill(tracks, std::move(why));
}

void SearchPopup::clear_box() {
    const QSignalBlocker block(m_edit);
    m_edit->clear();
}

void SearchPopup::leave_search(Mode mode) {
    if (m_mode == Mode::Search)
        m_saved_query = m_edit->text();
    set_mode(mode);
}

void SearchPopup::cycle_mode(bool backwards) {
    static const Mode order[] = {Mode::Search, Mode::Star, Mode::World, Mode::Match, Mode::New};
    const Mode start = m_mode;
    int pos = int(std::find(std::begin(order), std::end(order), m_mode) - std::begin(order));
    for (int i = 0; i < 5; ++i) {
        pos = ((pos + (backwards ? -1 : 1)) % 5 + 5) % 5;
        const Mode m = order[pos];
        if (m == Mode::Search) {
            set_mode(m);
            m_edit->setText(m_saved_query);
            run_search();
            if (start != Mode::Search)
                hide_popup();
            return;
        }
        if (m == Mode::Star)
            show_recommendations();
        else if (m == Mode::World)
            show_world();
        else if (m == Mode::Match)
            show_matches();
        else
            show_new();
        if (m_mode == m)
            return;
    }
}

// ---- the song now and the reference

TrackPtr SearchPopup::playing_track() {
    // While the broadcast counts, the song now is the broadcast's song or nothing: an older
    // load is not playing and is no reference for suggestions or key marks.
    if (m_now_playing && !m_now_playing->title().isEmpty() && !load_wins()) {
        const TrackPtr t = on_air();
        return t ? m_library->fresh(t) : nullptr;
    }
    return last_loaded();
}

std::pair<TrackPtr, QString> SearchPopup::reference_track() {
    if (TrackPtr t = on_air())
        return {m_library->fresh(t), QStringLiteral("מתנגן עכשיו")};
    if (TrackPtr t = playing_track())
        return {t, QStringLiteral("השיר האחרון שטענת")};
    if (TrackPtr t = selected_track(); t && t->source == Source::Local)
        return {t, QStringLiteral("השיר המסומן")};
    return {nullptr, QString()};
}

// ---- ★ the play history

void SearchPopup::show_recommendations() {
    if (m_side->state().is_open())
        m_side->exit();
    if (!m_history)
        return;
    const auto [ref, where] = reference_track();
    qCInfo(lcUi, "★ pressed: now playing=%s connected=%s -> ref=%s (%s)",
           m_now_playing ? qUtf8Printable(m_now_playing->title()) : "None",
           m_now_playing ? (m_now_playing->connected() ? "True" : "False") : "None",
           ref ? qUtf8Printable(ref->path) : "None", qUtf8Printable(where));
    if (!ref) {
        show_message(QStringLiteral("אין שיר להמליץ אחריו — חפש ובחר שיר, או הפעל Broadcast ב-Traktor."));
        return;
    }
    std::vector<search::history::Recommendation> recs;
    try {
        m_history->reload_if_changed();
        const auto tracks = m_library->tracks();
        recs = m_history->recommend(*ref, tracks ? *tracks : std::vector<TrackPtr>{});
    } catch (...) {
        qCCritical(lcUi, "recommend\n%s", qUtf8Printable(core::guard::describe(std::current_exception()).text()));
        return;
    }
    if (recs.empty()) {
        show_message(QStringLiteral("אין עדיין המלצות אחרי ") + ref->display);
        return;
    }
    QList<std::pair<TrackPtr, QString>> rows;
    for (const auto &[t, reason] : recs)
        rows.append({t, QStringLiteral("⭐ ") + reason});
    show_suggestions(Mode::Star, rows);
    set_mode_line(QStringLiteral("★ המלצות אחרי (") + where + QStringLiteral("): ") + ref->display);
    qCInfo(lcUi, "recommendations after %s: %d", qUtf8Printable(ref->path), int(recs.size()));
}

// ---- 🎯 key and tempo

QList<std::pair<TrackPtr, QString>> SearchPopup::find_matches(const Track &ref) {
    const std::pair<double, const char *> targets[] = {
        {ref.bpm, ""}, {ref.bpm * 2, " · BPM כפול"}, {ref.bpm / 2, " · חצי BPM"}};
    const QString ref_key = library::path_key(ref.path);
    struct Match {
        int same_key;
        double diff;
        int playcount;
        TrackPtr track;
        QString reason;
    };
    std::vector<Match> found;
    const auto tracks = m_library->tracks();
    if (!tracks)
        return {};
    for (const TrackPtr &tp : *tracks) {
        const Track &t = *tp;
        if (t.source != Source::Local || t.bpm == 0 || t.key.isEmpty() || library::path_key(t.path) == ref_key)
            continue;
        if (!text::keys::harmonic_match(ref.key, t.key))
            continue;
        int best = -1;
        double best_diff = 0;
        for (int i = 0; i < 3; ++i) {
            const double d = std::abs(t.bpm - targets[i].first);
            if (d <= MATCH_BPM && (best < 0 || d < best_diff)) {
                best = i;
                best_diff = d;
            }
        }
        if (best < 0)
            continue;
        const bool same = t.key == ref.key;
        found.push_back({same ? 0 : 1, std::nearbyint(best_diff), t.playcount, tp,
                         (same ? QStringLiteral("🎯 אותו סולם") : QStringLiteral("🎯 סולם קרוב")) +
                             QString::fromUtf8(targets[best].second)});
    }
    std::stable_sort(found.begin(), found.end(), [](const Match &a, const Match &b) {
        return std::make_tuple(a.same_key, a.diff, -a.playcount) < std::make_tuple(b.same_key, b.diff, -b.playcount);
    });
    QList<std::pair<TrackPtr, QString>> out;
    for (const Match &m : found)
        out.append({m.track, m.reason});
    return out;
}

void SearchPopup::show_matches() {
    if (m_side->state().is_open())
        m_side->exit();
    const auto [ref, where] = reference_track();
    if (!ref) {
        show_message(QStringLiteral("אין שיר להתאים אליו — טען שיר לדק, הפעל Broadcast ב-Traktor, או בחר שיר."));
        return;
    }
    if (ref->bpm == 0 || ref->key.isEmpty()) {
        show_message(QStringLiteral("🎯 לשיר ") + ref->display +
                     QStringLiteral(" אין BPM או סולם בספרייה — אי אפשר להתאים"));
        return;
    }
    const auto matches = find_matches(*ref);
    qCInfo(lcUi, "🎯 matches for %s (%s): %d", qUtf8Printable(ref->path), qUtf8Printable(where), int(matches.size()));
    if (matches.isEmpty()) {
        show_message(QStringLiteral("🎯 אין במחשב שירים בסולם מתאים וב-BPM ±") + QString::number(MATCH_BPM) +
                     QStringLiteral(" ל-") + ref->display);
        return;
    }
    show_suggestions(Mode::Match, matches);
    set_mode_line(QStringLiteral("🎯 מתאימים ל(") + where + QStringLiteral("): ") + ref->display +
                  QStringLiteral("  ·  \u2066") + fixed(ref->bpm, 0) + QStringLiteral(" BPM\u2069 ") + ref->key);
}

// ---- 🆕 new files

void SearchPopup::show_new() {
    if (m_side->state().is_open())
        return;
    leave_search(Mode::New);
    clear_box();
    fill_new();
}

void SearchPopup::fill_new(const std::optional<QString> &select_path) {
    const QDateTime clock = m_now();
    const double cutoff = double(clock.toSecsSinceEpoch()) - double(NEW_DAYS) * 86400;
    std::vector<TrackPtr> fresh;
    if (const auto tracks = m_library->tracks())
        for (const TrackPtr &t : *tracks)
            if (t->source == Source::Local && t->added >= cutoff)
                fresh.push_back(t);
    const qsizetype total = qsizetype(fresh.size());
    const QStringList words = words_of(m_edit->text());
    std::vector<TrackPtr> kept;
    for (const TrackPtr &t : fresh)
        if (std::all_of(words.begin(), words.end(), [&](const QString &w) { return t->hay.contains(w); }))
            kept.push_back(t);
    std::stable_sort(kept.begin(), kept.end(),
                     [](const TrackPtr &a, const TrackPtr &b) { return a->added > b->added; });

    const QDate today = clock.date();
    const QTimeZone zone = clock.timeZone();
    Reasons why;
    TrackList rows;
    for (const TrackPtr &t : kept) {
        const QDate day = QDateTime::fromMSecsSinceEpoch(qint64(std::floor(t->added * 1000)), zone).date();
        const qint64 d = day.daysTo(today);
        why[t] = d <= 0   ? QStringLiteral("🆕 היום")
                 : d == 1 ? QStringLiteral("🆕 אתמול")
                          : QStringLiteral("🆕 לפני ") + QString::number(d) + QStringLiteral(" ימים");
        rows << t;
    }
    fill(rows, std::move(why));
    if (select_path && !select_path->isEmpty()) {
        const QString want = select_path->toLower();
        for (int r = 0; r < results().size(); ++r) {
            if (results()[r]->path.toLower() == want) {
                select_row(r);
                break;
            }
        }
    }
    const QString days = QString::number(NEW_DAYS);
    if (total == 0)
        set_mode_line(QStringLiteral("🆕 לא נכנסו שירים חדשים למחשב ב-") + days + QStringLiteral(" הימים האחרונים") +
                      (m_library->scanning ? QStringLiteral("  (הסריקה עדיין רצה…)") : QString()));
    else if (!words.isEmpty())
        set_mode_line(QStringLiteral("🆕 ") + QString::number(kept.size()) + QStringLiteral(" מתוך ") +
                      QString::number(total) + QStringLiteral(" השירים החדשים מתאימים לחיפוש"));
    else
        set_mode_line(QStringLiteral("🆕 ") + QString::number(total) + QStringLiteral(" שירים נכנסו למחשב ב-") + days +
                      QStringLiteral(" הימים האחרונים · הקלד כדי לסנן"));
}

} // namespace velmora::ui
