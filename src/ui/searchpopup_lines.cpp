// The window's three lines: the song now, the status (song count, scan, Telegram list) and the
// key hints.
#include "ui/searchpopup.h"

#include "core/djsoft.h"
#include "core/settings.h"
#include "library/library.h"
#include "search/nowplaying.h"
#include "text/keys.h"
#include "text/textutil.h"
#include "kit/numbers.h"
#include "ui/helpers.h"
#include "ui/hintline.h"
#include "ui/playlistside.h"
#include "ui/services.h"

#include <QLabel>
#include <QTableWidget>

namespace velmora::ui {

namespace {

const QString RLM = QStringLiteral("\u200F");
const QString LRI = QStringLiteral("\u2066");
const QString PDI = QStringLiteral("\u2069");

QString isolated(const QString &s) { return LRI + s + PDI; }

// 1234567 -> "1,234,567".

QString bright(const QString &escaped) {
    return QStringLiteral("<span style='color:") + BRIGHT + QStringLiteral("'>") + escaped + QStringLiteral("</span>");
}

} // namespace

void SearchPopup::update_hint() {
    const bool swap = m_settings->get(QStringLiteral("swap")).to_bool();
    const QString first = swap ? QStringLiteral("→") : QStringLiteral("←");
    const QString second = swap ? QStringLiteral("←") : QStringLiteral("→");
    const core::djsoft::DJApp &dj = core::djsoft::current();
    const QStringList items = {
        isolated(QStringLiteral("↑ ↓")) + QStringLiteral(" בחירה"),
        isolated(QStringLiteral("Shift+") + first) + QStringLiteral(" לדק ") + isolated(QString(dj.decks[0])),
        isolated(QStringLiteral("Shift+") + second) + QStringLiteral(" לדק ") + isolated(QString(dj.decks[1])),
        isolated(QStringLiteral("Shift+↓")) + QStringLiteral(" סימון"),
        isolated(QStringLiteral("Shift+↑")) + QStringLiteral(" ל-") + QString(dj.prep),
        isolated(QStringLiteral("Enter")) + QStringLiteral(" הורדה 📥"),
        isolated(QStringLiteral("Tab")) + QStringLiteral(" ★ / 🌍 / 🎯"),
        isolated(MOD() + QStringLiteral("Z")) + QStringLiteral(" 📌"),
        isolated(QStringLiteral("Esc")) + QStringLiteral(" סגירה"),
    };
    m_hint->setText(RLM + items.join(HintLine::SEPARATOR));
}

void SearchPopup::update_status() {
    // A bulk-download question or an open playlist view owns the line.
    if (const std::optional<QString> own = m_side->status_text()) {
        m_status->setText(*own);
        update_now_line();
        return;
    }
    const library::SnapshotPtr snap = m_library->snapshot();
    const qint64 n = snap ? qint64(snap->tracks.size()) : 0;
    QString text;
    if (m_library->refreshing())
        text = QStringLiteral("מרענן את הספרייה… ") + songs_text(n);
    else if (m_library->scanning.load())
        text = QStringLiteral("סורק את המחשב… ") + kit::grouped(m_library->scan_count.load()) +
               QStringLiteral(" קבצים  |  ") + songs_text(n);
    else
        text = songs_text(n);
    if (m_telegram && m_telegram->configured()) {
        text += QStringLiteral("  |  טלגרם: ") + kit::grouped(m_telegram->track_count());
        if (m_telegram->loading())
            text += QStringLiteral(" (נטען…)");
        else if (m_telegram->syncing())
            text += QStringLiteral(" (מסנכרן…)");
    }
    m_status->setText(text);
    update_now_line();
}

void SearchPopup::update_now_line() {
    const search::nowplaying::NowPlaying *np = m_now_playing;
    const bool lw = load_wins();
    const QString head = RLM + QStringLiteral("▶ השיר שמתנגן עכשיו: ");
    if (np && !np->title().isEmpty() && !lw) {
        // The broadcast counts: name the broadcast's own song, as the library holds it when it
        // does, else as the broadcast names it. An older load is not playing now.
        TrackPtr t = on_air();
        if (t)
            t = m_library->fresh(t);
        QString name;
        if (t) {
            name = t->display;
        } else {
            // Each part is put back in reading order by itself, so the artist stays first.
            const QString artist = text::fix_visual(np->artist().trimmed());
            const QString title = text::fix_visual(np->title());
            name = text::clean_display(artist.isEmpty() ? title : artist + QStringLiteral(" - ") + title);
        }
        m_now_line->setText(head + bright(name.toHtmlEscaped()) + bpm_key_html(t));
        return;
    }
    if (np && np->connected() && !lw) {
        m_now_line->setText(head + QStringLiteral("מחכה להחלפת שיר ב-Traktor…"));
        return;
    }
    if (const TrackPtr t = last_loaded()) {
        QString text =
            RLM + QStringLiteral("השיר האחרון שטענת: ") + bright(t->display.toHtmlEscaped()) + bpm_key_html(t);
        if (!(np && np->connected()))
            text += QStringLiteral("  <span style='color:") + MUTED + QStringLiteral("'>(Broadcast כבוי)</span>");
        m_now_line->setText(text);
        return;
    }
    m_now_line->setText(head + QStringLiteral("לא ידוע — הדלק Broadcast ב-Traktor"));
}

QString SearchPopup::bpm_key_html(const TrackPtr &t) {
    if (!t)
        return {};
    QStringList parts;
    if (t->bpm != 0)
        parts << QStringLiteral("<span style='color:") + BRIGHT + QStringLiteral("'>") + LRI + fixed(t->bpm, 0) +
                     QStringLiteral(" BPM") + PDI + QStringLiteral("</span>");
    const QString key = t->key.toHtmlEscaped();
    if (const auto colours = text::keys::key_soft_hex(t->key))
        parts << QStringLiteral("<span style='background-color:") + colours->first + QStringLiteral("; color:") +
                     colours->second + QStringLiteral("'><b>&nbsp;") + LRI + key + PDI +
                     QStringLiteral("&nbsp;</b></span>");
    else if (!t->key.isEmpty())
        parts << QStringLiteral("<b>") + key + QStringLiteral("</b>");
    if (parts.isEmpty())
        return {};
    return QStringLiteral("&nbsp;&nbsp;&nbsp;") + parts.join(QStringLiteral("&nbsp;&nbsp;"));
}

void SearchPopup::on_now_playing(const QString &, const QString &) {
    update_now_line();
    if (!isVisible())
        return;
    if (reasons().empty())
        update_status();
    if (results().isEmpty())
        return;
    m_list->redraw(row_marks(), false);
}

} // namespace velmora::ui
