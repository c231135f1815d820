// Search results: typing to a filled list, the rows of every kind, the current row and the
// selection, the column sort and the count in the song column's title, and the passing message.
#include "ui/searchpopup.h"

#include "core/guard.h"
#include "library/library.h"
#include "search/search.h"
#include "text/keys.h"
#include "ui/editionflags.h"
#include "ui/helpers.h"
#include "ui/services.h"

#include <QFont>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcUi)

namespace velmora::ui {

namespace {

const QString LOCAL = QStringLiteral("local");
const QString TELEGRAM = QStringLiteral("telegram");
const QString WORLD = QStringLiteral("world");
const QString PLAYLIST = QStringLiteral("playlist");
const QString JUST_DOWNLOADED = QStringLiteral("✅ ירד עכשיו");

// A tooltip shows rich text when the text looks like markup; outside text (a path, a group
// title) is escaped then, so it always reads as written.
QString plain_tip(const QString &text) {
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") +
           text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) + QStringLiteral("</p>");
}

QVariantMap playlist_record(const Track &t) {
    if (const auto *m = std::any_cast<QVariantMap>(&t.sp))
        return *m;
    return {};
}

QString whole_number(double v) { return QString::number(qint64(std::nearbyint(v))); }

} // namespace

// ---- typing and searching

void SearchPopup::_on_typed(const QString &text) {
    _just_downloaded.reset();
    if (brand::edition_full() && link_opener) {
        if (link_opener(text))
            return;
    }
    if (sp_mode)
        return;
    if (_mode != QLatin1String("new"))
        set_mode(QStringLiteral("search"));
    timer->start();
}

void SearchPopup::run_search(const std::optional<QString> &select_path_in) {
    if (sp_mode)
        return;
    if (_mode == QLatin1String("new")) {
        fill_new(select_path_in);
        return;
    }
    reasons = Reasons();
    try {
        std::optional<QString> select_path = select_path_in;
        TrackList rows;
        if (searcher) {
            const search::TrackList found = searcher->search_all(edit->text());
            rows = TrackList(found.begin(), found.end());
            reasons = searcher->last_reasons();
        } else {
            // A window without a searcher cannot search: it keeps the rows it shows.
            rows = unsorted;
        }
        if (_just_downloaded) {
            const QString want = _just_downloaded->toLower();
            const auto it = std::find_if(rows.begin(), rows.end(), [&](const TrackPtr &t) {
                return t->source == LOCAL && t->path.toLower() == want;
            });
            if (it != rows.end()) {
                const TrackPtr hit = *it;
                rows.erase(it);
                rows.prepend(hit);
                reasons[hit] = JUST_DOWNLOADED;
                if (!select_path && _jd_keep)
                    select_path = _just_downloaded;
            }
        }
        fill(rows);
        if (select_path && !select_path->isEmpty()) {
            const QString want = select_path->toLower();
            for (int r = 0; r < results.size(); ++r) {
                if (results[r]->source == LOCAL && results[r]->path.toLower() == want) {
                    _select_row(r);
                    table->scrollToItem(table->item(r, 0));
                    break;
                }
            }
        }
    } catch (...) {
        qCCritical(lcUi, "search\n%s", qUtf8Printable(guard::describe(std::current_exception()).text()));
    }
}

void SearchPopup::show_message(const QString &text) {
    qCInfo(lcUi, "message: %s", qUtf8Printable(text));
    status->setText(text);
    // One timer for every message: a newer message restarts it, so an older message's time
    // never cuts the newer one short.
    if (!_msg_timer) {
        _msg_timer = new QTimer(this);
        _msg_timer->setSingleShot(true);
        connect(_msg_timer, &QTimer::timeout, this, [this] { guard::call([&] { update_status(); }); });
    }
    _msg_timer->start(4000);
}

void SearchPopup::show_tag_row(const QString &text, bool ask) {
    tag_text->setText(text);
    tag_yes->setVisible(ask);
    tag_no->setText(ask ? QStringLiteral("לא עכשיו") : QStringLiteral("הבנתי"));
    tag_row->show();
}

void SearchPopup::on_library_changed() {
    if (isVisible() && _mode == QLatin1String("new") && !sp_mode) {
        fill_new();
        return;
    }
    update_status();
    if (isVisible() && !edit->text().isEmpty() && !sp_mode)
        run_search();
}

// ---- the rows

void SearchPopup::fill(const TrackList &given) {
    unsorted = given;
    results = _sorted(given);
    table->setUpdatesEnabled(false);
    table->setRowCount(int(results.size()));

    const QColor dim(CHAMP), tgColor(QStringLiteral("#7fb2ff")), worldColor(QStringLiteral("#9aa4b8"));
    const bool groups = telegram && telegram->chat_count() > 1;
    const TrackPtr now = playing_track();
    const QString playKey = now ? now->key : QString();
    const QSet<QString> prep = prep_marks.list();
    const bool shopping = sp_mode && *sp_mode == QLatin1String("list");
    QFont bold;
    bold.setBold(true);
    const auto left = Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);

    for (int r = 0; r < results.size(); ++r) {
        const TrackPtr &tp = results[r];
        const Track &t = *tp;
        const bool marked = t.source == LOCAL && prep.contains(library::path_key(t.path));
        QString reason;
        if (const auto it = reasons.find(tp); it != reasons.end() && !it->second.isEmpty())
            reason = QStringLiteral("   ") + it->second;

        QString cells[6];
        QColor colour[6];
        QString tip0;
        bool align[6] = {};
        bool lowQ = false;
        if (t.source == PLAYLIST) {
            const QVariantMap rec = playlist_record(t);
            const QString src = rec.value(QStringLiteral("src")).toString();
            const QString owner = rec.value(QStringLiteral("owner")).toString();
            cells[0] = SRC_ICON.value(src) + QStringLiteral("  ") + rec.value(QStringLiteral("name")).toString();
            if (!owner.isEmpty())
                cells[0] += QStringLiteral("   · ") + owner;
            cells[0] += reason;
            const QVariant total = rec.value(QStringLiteral("total"));
            cells[4] = QString::number(total.isNull() ? 0 : total.toLongLong()) + QStringLiteral(" שירים");
            const QVariant followers = rec.value(QStringLiteral("followers"));
            if (followers.isValid() && !followers.isNull())
                cells[5] = QStringLiteral("👥 ") + short_number(followers.toLongLong());
            colour[0] = QColor(SRC_COLOR.value(src, SP_GREEN));
            for (int c = 1; c < 6; ++c)
                colour[c] = dim;
            tip0 = QStringLiteral("Enter פותח את הפלייליסט כרשימת קניות");
            align[4] = align[5] = true;
        } else if (t.source == TELEGRAM) {
            cells[0] = QStringLiteral("📥  ") + t.display;
            if (groups && !t.tg_group.isEmpty())
                cells[0] += QStringLiteral("   · ") + t.tg_group;
            cells[0] += reason;
            cells[4] = QStringLiteral("טלגרם ") + t.ext().mid(1).toUpper();
            cells[5] = size_text(t.size);
            for (QColor &c : colour)
                c = tgColor;
            tip0 = QStringLiteral("לא קיים אצלך במחשב — Enter להורדה מ-") +
                   (t.tg_group.isEmpty() ? QStringLiteral("טלגרם") : t.tg_group);
        } else if (t.source == WORLD) {
            cells[0] = (shopping ? QStringLiteral("❌  ") : QStringLiteral("🌍  ")) + t.display + reason;
            cells[4] = shopping ? QStringLiteral("חסר") : QStringLiteral("רעיון");
            for (QColor &c : colour)
                c = worldColor;
            tip0 = QStringLiteral("אין לך את השיר הזה (גם לא בטלגרם) — Enter מחפש אותו");
        } else {
            cells[0] = (marked ? PREP_MARK : QString()) + t.display + reason;
            cells[1] = t.bpm != 0 ? whole_number(t.bpm) : QString();
            cells[2] = t.key;
            cells[3] = t.playcount ? QString::number(t.playcount) : QString();
            cells[4] = t.fmt();
            cells[5] = size_text(t.size);
            tip0 = marked ? QStringLiteral("✓ כבר הוספת ל-Preparation היום\n") + t.path : t.path;
            if (!t.in_traktor && !t.in_rekordbox && !t.in_serato && !t.in_virtualdj)
                colour[0] = dim;
            for (int c = 1; c < 6; ++c)
                align[c] = true;
            if (t.low_quality()) {
                lowQ = true;
                cells[4] = QStringLiteral("⚠ ") + cells[4];
                colour[4] = LOW_Q_COLOR;
            }
        }

        for (int c = 0; c < 6; ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            if (colour[c].isValid())
                item->setForeground(colour[c]);
            if (c == 0)
                item->setToolTip(plain_tip(tip0));
            if (align[c])
                item->setTextAlignment(left);
            if (c == 4 && lowQ)
                item->setToolTip(QStringLiteral("איכות נמוכה (") + QString::number(t.bitrate) +
                                 QStringLiteral("kbps) — במערכת הגברה זה יישמע עמום.\nכדאי להחליף בקובץ 320 או WAV."));
            if (c == 2 && !cells[2].isEmpty()) {
                item->setFont(bold);
                if (t.source != PLAYLIST && t.source != TELEGRAM && t.source != WORLD && !playKey.isEmpty()) {
                    if (cells[2] == playKey) {
                        item->setData(KEY_MATCH_ROLE, 2);
                        item->setToolTip(QStringLiteral("אותו סולם כמו השיר שמתנגן (") + playKey + QLatin1Char(')'));
                    } else if (keys::harmonic_match(playKey, cells[2])) {
                        item->setData(KEY_MATCH_ROLE, 1);
                        item->setToolTip(QStringLiteral("מתאים לסולם של השיר שמתנגן (") + playKey + QLatin1Char(')'));
                    }
                }
            }
            table->setItem(r, c, item);
        }
    }
    table->setUpdatesEnabled(true);
    update_headers();
    if (!results.isEmpty()) {
        _select_row(0);
        table->scrollToTop();
    }
}

// ---- the current row and the selection

TrackPtr SearchPopup::selected_track() const {
    const int r = table->currentRow();
    return r >= 0 && r < results.size() ? results[r] : nullptr;
}

TrackList SearchPopup::selected_tracks() const {
    QList<int> rows;
    for (const QModelIndex &i : table->selectionModel()->selectedRows())
        rows << i.row();
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    TrackList out;
    for (int r : rows)
        if (r >= 0 && r < results.size())
            out << results[r];
    if (!out.isEmpty())
        return out;
    if (TrackPtr t = selected_track())
        return {t};
    return {};
}

void SearchPopup::_select_row(int r) {
    table->selectionModel()->setCurrentIndex(table->model()->index(r, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void SearchPopup::extend_selection_down() {
    const int n = int(results.size()), r = table->currentRow();
    if (n == 0 || r < 0)
        return;
    QItemSelectionModel *sel = table->selectionModel();
    const auto add = QItemSelectionModel::Select | QItemSelectionModel::Rows;
    if (!sel->isRowSelected(r, table->rootIndex()))
        sel->select(table->model()->index(r, 0), add);
    if (r + 1 >= n)
        return;
    sel->setCurrentIndex(table->model()->index(r + 1, 0), add);
    table->scrollToItem(table->item(r + 1, 0));
    status->setText(QStringLiteral("סומנו ") + QString::number(sel->selectedRows().size()) +
                    QStringLiteral(" שירים  ·  Shift+↑ מוסיף אותם ל-Preparation"));
}

void SearchPopup::move_selection(int step, bool wrap) {
    _jd_keep = false;
    const int n = int(results.size());
    if (n == 0)
        return;
    const int r = table->currentRow();
    int to;
    if (r < 0)
        to = step > 0 ? 0 : n - 1;
    else if (wrap)
        to = ((r + step) % n + n) % n;
    else
        to = std::clamp(r + step, 0, n - 1);
    _select_row(to);
    table->scrollToItem(table->item(to, 0));
}

// ---- the column sort and the titles

void SearchPopup::on_header_click(int col) {
    if (col < 1 || col > 3)
        return;
    if (sort_col != col) {
        sort_col = col;
        sort_desc = false;
    } else if (!sort_desc) {
        sort_desc = true;
    } else {
        sort_col.reset();
        sort_desc = false;
    }
    const TrackPtr keep = selected_track();
    fill(unsorted);
    if (!keep)
        return;
    for (int r = 0; r < results.size(); ++r) {
        if (results[r] == keep || *results[r] == *keep) {
            _select_row(r);
            table->scrollToItem(table->item(r, 0));
            return;
        }
    }
}

TrackList SearchPopup::_sorted(const TrackList &tracks) const {
    if (!sort_col)
        return tracks;
    const int col = *sort_col;
    // The sort value as a number; none for rows that are not files on disk or lack the value.
    auto value = [col](const Track &t) -> std::optional<double> {
        if (t.source != LOCAL)
            return std::nullopt;
        if (col == 1)
            return t.bpm != 0 ? std::optional<double>(t.bpm) : std::nullopt;
        if (col == 3)
            return t.playcount ? std::optional<double>(t.playcount) : std::nullopt;
        const auto cam = keys::camelot(t.key);
        if (!cam)
            return std::nullopt;
        return cam->number * 2 + (cam->letter == 'B' ? 1 : 0);
    };
    std::vector<std::pair<double, TrackPtr>> with;
    TrackList without;
    for (const TrackPtr &t : tracks) {
        if (const auto v = value(*t))
            with.emplace_back(*v, t);
        else
            without << t;
    }
    const bool desc = sort_desc;
    std::stable_sort(with.begin(), with.end(),
                     [desc](const auto &a, const auto &b) { return desc ? a.first > b.first : a.first < b.first; });
    TrackList out;
    out.reserve(tracks.size());
    for (const auto &p : with)
        out << p.second;
    out << without;
    return out;
}

void SearchPopup::update_headers() {
    QStringList titles = COLS;
    titles[0] = _count_label();
    if (sort_col)
        titles[*sort_col] += sort_desc ? QStringLiteral(" ▼") : QStringLiteral(" ▲");
    table->setHorizontalHeaderLabels(titles);
}

QString SearchPopup::_count_label() const {
    if (results.isEmpty())
        return COLS[0];
    int local = 0, tg = 0, other = 0, lists = 0;
    for (const TrackPtr &t : results) {
        if (t->source == LOCAL)
            ++local;
        else if (t->source == TELEGRAM)
            ++tg;
        else
            ++other;
        if (t->source == PLAYLIST)
            ++lists;
    }
    const QString n = QString::number(results.size());
    if (lists == results.size())
        return QStringLiteral("פלייליסט  ·  ") + n + QStringLiteral(" ברשימה");
    QStringList parts = {n + QStringLiteral(" שירים ברשימה"), QStringLiteral("💻 ") + QString::number(local) +
                                                                 QStringLiteral(" במחשב")};
    if (telegram)
        parts << QStringLiteral("📥 ") + QString::number(tg) + QStringLiteral(" בטלגרם");
    if (other > 0)
        parts << QString::number(other) + QLatin1Char(' ') +
                     (sp_mode && *sp_mode == QLatin1String("list") ? QStringLiteral("חסרים") : QStringLiteral("רעיונות"));
    return COLS[0] + QStringLiteral("  ·  ") + parts.join(QStringLiteral(" · "));
}

} // namespace velmora::ui
