/*
 * Tracks one set of online playlist searches and words its progress and results as a status line.
 * request() records which numbers are awaited and drops the previous set's records, notes and
 * errors. playlists_status() reads those same fields together with the rows passed in and changes
 * nothing. It learns each row's source through playlist_of(), which looks inside the track for a
 * playlist record.
 */
#include "ui/playliststate.h"

#include "text/songname.h"
#include "ui/style.h"

#include <algorithm>

namespace velmora::ui {

const online::playlists::Playlist *playlist_of(const library::TrackPtr &row) {
    // The pointer form of any_cast yields null instead of throwing when another type is held. The
    // result points into the track, so it must not outlive it.
    return row ? std::any_cast<online::playlists::Playlist>(&row->sp) : nullptr;
}

void PlaylistState::close() {
    kind = Kind::None;
    src.clear();
    req.clear();
    pending.clear();
    track_req = -1;
    found.clear();
    notes.clear();
    errors.clear();
    last_query.reset();
    playlists.clear();
    playlists_status_text.clear();
    all_mine.clear();
    status.clear();
    origin = nullptr;
    stash.reset();
    build.reset();
}

// Records, notes and errors belong to a single set, so they are emptied along with the old
// numbers. The numbers should differ: a repeated one is awaited once, under its last key.
void PlaylistState::request(const QList<std::pair<QString, int>> &reqs) {
    req.clear();
    pending.clear();
    for (const auto &[key, no] : reqs) {
        req.insert(no);
        pending.insert(no, key);
    }
    found.clear();
    notes.clear();
    errors.clear();
}

QString PlaylistState::playlists_status(const TrackList &rows, const QString &origin_display,
                                        const QString &origin_artist) const {
    QString searching;
    for (const int no : req)
        searching += QStringLiteral(" · עוד מחפש ב-") + SRC_LABEL.value(pending.value(no)) + QStringLiteral("…");
    QString errs;
    for (const auto &[key, text] : errors)
        errs += QStringLiteral("  ·  ") + SRC_ICON.value(key) + QLatin1Char(' ') + text;
    QList<std::pair<QString, int>> groups;
    for (const library::TrackPtr &r : rows) {
        const QString s = playlist_of(r) ? playlist_of(r)->src : QString();
        // A linear search keeps the sources in the order the rows first show them, which a map
        // would not.
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto &g) { return g.first == s; });
        if (it == groups.end())
            groups.append({s, 1});
        else
            ++it->second;
    }
    auto note_of = [&](const QString &key) {
        for (const auto &[k, n] : notes)
            if (k == key)
                return n;
        return QString();
    };
    // While any request is open, an empty list reads as searching, and errors are held back until
    // the last one is answered.
    if (rows.isEmpty() && !searching.isEmpty())
        return QStringLiteral("מחפש…") + searching;
    if (rows.isEmpty() && !errs.isEmpty()) {
        // Each error starts with a separator meant for the middle of a line; standing alone, "  ·
        // X text" is trimmed to "X text". Separators between errors stay.
        qsizetype a = 0, b = errs.size();
        while (a < b && (errs[a] == QLatin1Char(' ') || errs[a] == QChar(0x00B7)))
            ++a;
        while (b > a && (errs[b - 1] == QLatin1Char(' ') || errs[b - 1] == QChar(0x00B7)))
            --b;
        return errs.mid(a, b - a);
    }
    if (rows.isEmpty())
        return QStringLiteral("לא נמצאו פלייליסטים — נסה מילים אחרות");
    if (origin) {
        QStringList pieces;
        for (const auto &[key, count] : groups) {
            // This note switches the wording from playlists with the song itself to playlists of
            // its artist.
            if (note_of(key) == QLatin1String("artist")) {
                const QString artist = text::songname::main_artist(origin_artist);
                pieces << SRC_ICON.value(key) + QStringLiteral(" אין פלייליסט עם השיר עצמו — ") +
                              QString::number(count) + QStringLiteral(" של ") +
                              (artist.isEmpty() ? QStringLiteral("האמן") : artist);
            } else {
                pieces << SRC_ICON.value(key) + QLatin1Char(' ') + QString::number(count) + QStringLiteral(" עם השיר");
            }
        }
        return QStringLiteral("פלייליסטים עם ") + origin_display + QStringLiteral(":  ") +
               pieces.join(QStringLiteral("  ·  ")) + searching + errs + QStringLiteral("  ·  Enter פותח");
    }
    const QString note = notes.isEmpty() ? QString() : notes.first().second;
    if (note.startsWith(QLatin1String("mine:"))) {
        // "mine:12" gives 12; text that is not a number gives 0, which leaves the suffix out.
        const int followed = note.mid(5).toInt();
        QString text = QStringLiteral("🟢 ") + QString::number(rows.size()) + QStringLiteral(" הפלייליסטים שלך");
        if (followed > 0)
            text += QStringLiteral("  (+") + QString::number(followed) +
                    QStringLiteral(" שאתה רק עוקב אחריהם — ספוטיפיי לא מאפשר לקרוא אותם)");
        return text + QStringLiteral("  ·  כתוב + Enter לסינון · Enter פותח");
    }
    // groups has an entry here because the empty-rows cases have already returned.
    const QString key = !src.isEmpty() ? src : groups.first().first;
    QString text = SRC_ICON.value(key) + QLatin1Char(' ') + QString::number(rows.size()) +
                   QStringLiteral(" פלייליסטים ל-'") + last_query.value_or(QString()) + QLatin1Char('\'');
    if (!note.isEmpty())
        text += QStringLiteral(" (חיפשתי '") + note + QStringLiteral("')");
    if (key == QLatin1String("deezer"))
        text += QStringLiteral(", הכי נעקבים למעלה");
    return text + QStringLiteral("  ·  Enter פותח · Esc חזרה") + errs;
}

} // namespace velmora::ui
