// The window's three lines: the song now, the status (song count, scan, Telegram list) and the
// key hints.
#include "ui/searchpopup.h"

#include "core/djsoft.h"
#include "core/settings.h"
#include "library/library.h"
#include "search/nowplaying.h"
#include "text/keys.h"
#include "text/textutil.h"
#include "ui/helpers.h"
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
QString grouped(qint64 n) {
    QString digits = QString::number(n < 0 ? -n : n);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return n < 0 ? QLatin1Char('-') + digits : digits;
}

QString bright(const QString &escaped) {
    return QStringLiteral("<span style='color:") + BRIGHT + QStringLiteral("'>") + escaped + QStringLiteral("</span>");
}

} // namespace

void SearchPopup::update_hint() {
    const bool swap = settings->get(QStringLiteral("swap")).toBool();
    const QString first = swap ? QStringLiteral("→") : QStringLiteral("←");
    const QString second = swap ? QStringLiteral("←") : QStringLiteral("→");
    const djsoft::DJApp &dj = djsoft::current();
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
    hint->setText(RLM + items.join(QStringLiteral("  ·  ")));
}

void SearchPopup::update_status() {
    if (_bulk_confirm) {
        status->setText(_bulk_confirm_text);
        update_now_line();
        return;
    }
    if (sp_mode && !_sp_status.isEmpty()) {
        status->setText(_sp_status);
        update_now_line();
        return;
    }
    const library::SnapshotPtr snap = library->snapshot();
    const qint64 n = snap ? qint64(snap->tracks.size()) : 0;
    QString text;
    if (library->scanning.load())
        text = QStringLiteral("סורק את המחשב… ") + grouped(library->scan_count.load()) +
               QStringLiteral(" קבצים  |  ") + grouped(n) + QStringLiteral(" שירים");
    else
        text = grouped(n) + QStringLiteral(" שירים");
    if (telegram && telegram->configured()) {
        text += QStringLiteral("  |  טלגרם: ") + grouped(telegram->track_count());
        if (telegram->loading())
            text += QStringLiteral(" (נטען…)");
        else if (telegram->syncing())
            text += QStringLiteral(" (מסנכרן…)");
    }
    status->setText(text);
    update_now_line();
}

void SearchPopup::update_now_line() {
    const nowplaying::NowPlaying *np = nowplaying;
    const bool lw = _load_wins();
    const QString head = RLM + QStringLiteral("▶ השיר שמתנגן עכשיו: ");
    if (np && !np->title().isEmpty() && !lw) {
        // The broadcast counts: name the broadcast's own song, as the library holds it when it
        // does, else as the broadcast names it. An older load is not playing now.
        TrackPtr t = _on_air();
        if (t)
            t = library->fresh(t);
        QString name;
        if (t) {
            name = t->display;
        } else {
            // Each part is put back in reading order by itself, so the artist stays first.
            const QString artist = textutil::fix_visual(np->artist().trimmed());
            const QString title = textutil::fix_visual(np->title());
            name = textutil::clean_display(artist.isEmpty() ? title : artist + QStringLiteral(" - ") + title);
        }
        now_line->setText(head + bright(name.toHtmlEscaped()) + _bpm_key_html(t));
        return;
    }
    if (np && np->connected() && !lw) {
        now_line->setText(head + QStringLiteral("מחכה להחלפת שיר ב-Traktor…"));
        return;
    }
    if (const TrackPtr t = last_loaded()) {
        QString text = RLM + QStringLiteral("השיר האחרון שטענת: ") + bright(t->display.toHtmlEscaped()) + _bpm_key_html(t);
        if (!(np && np->connected()))
            text += QStringLiteral("  <span style='color:") + MUTED + QStringLiteral("'>(Broadcast כבוי)</span>");
        now_line->setText(text);
        return;
    }
    now_line->setText(head + QStringLiteral("לא ידוע — הדלק Broadcast ב-Traktor"));
}

QString SearchPopup::_bpm_key_html(const TrackPtr &t) {
    if (!t)
        return {};
    QStringList parts;
    if (t->bpm != 0)
        parts << QStringLiteral("<span style='color:") + BRIGHT + QStringLiteral("'>") + LRI +
                     fixed(t->bpm, 0) + QStringLiteral(" BPM") + PDI + QStringLiteral("</span>");
    const QString key = t->key.toHtmlEscaped();
    if (const auto colours = keys::key_soft_hex(t->key))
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
    if (reasons.empty())
        update_status();
    if (results.isEmpty())
        return;
    const int row = table->currentRow();
    fill(unsorted);
    if (row >= 0 && row < results.size())
        _select_row(row);
}

} // namespace velmora::ui
