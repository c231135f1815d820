#pragma once
// A search window with a real searcher over a fixed library of about sixty songs (Hebrew and
// English names, keys, tempos, play counts, a remix), fed through the library's own rebuild.
#include "window_rig.h"

#include "search/search.h"
#include "ui/searchpopup.h"
#include "ui/services.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTableWidget>

#include <memory>
#include <vector>

namespace velmora::uitest {

// The fixed songs: the named ones first, then generated fillers with no tempo and no key.
inline std::vector<Song> fixed_songs() {
    std::vector<Song> s = {
        {"Omer Adam", "Tel Aviv", 128, "Am", 12},
        {"Omer Adam", "Tel Aviv (Remix)", 126, "Em", 3},
        {"עומר אדם", "שני משוגעים", 100, "Dm", 30},
        {"Eden Ben Zaken", "Savta", 133, "Am", 5},
        {"Noa Kirel", "Unicorn", 133.1, "Am", 40},
        {"Static", "Halev Sheli", 64.5, "Em", 7},
        {"Stephane Legar", "Mesibat Boker", 128, "C", 9},
        {"אושר כהן", "אהבה", 0, "", 0},
        {"Avicii", "Levels", 126, "C#m", 100, 128},
        {"Daft Punk", "One More Time", 122, "F#m", 50, 0, QStringLiteral("flac")},
        {"Eyal Golan", "Malkat Hayofi", 90, "Gm", 2},
        {"Sarit Hadad", "Sheli", 128.4, "Am", 1},
        {"Dudu Aharon", "Vaniya", 128.6, "Am", 60},
        {"Moshe Peretz", "Yom Shishi", 126.5, "Am", 0},
        {"Ravid Plotnik", "Bahayim", 130.5, "Am", 4},
        {"Anna Zak", "Lo Tzarich", 129.6, "Am", 2},
    };
    for (int i = s.size(); i < 60; ++i)
        s.push_back({QStringLiteral("Filler %1").arg(i), QStringLiteral("Track %1").arg(i), 0, "", 0});
    return s;
}

class ResultsRig : public WindowRig {
public:
    ui::SearchPopup &win(ui::TelegramLink *telegram = nullptr) {
        if (!popup) {
            searcher = std::make_unique<search::Searcher>(library);
            popup = std::make_unique<ui::SearchPopup>(&library, searcher.get(), &settings, telegram);
        }
        return *popup;
    }

    // A fresh window over the same library, with this Telegram source (the old window closed).
    ui::SearchPopup &reopen(ui::TelegramLink *telegram) {
        popup.reset();
        return win(telegram);
    }

    // Types text into the box and waits for the search it starts.
    void type(const QString &text) {
        const Parts p = parts(win());
        p.edit->setText(text);
        (void)QTest::qWaitFor([&] { return !p.timer->isActive(); }, 2000);
    }

    std::unique_ptr<search::Searcher> searcher;
};

// A Telegram source with its list in memory; downloads are recorded.
class StubTelegram : public ui::TelegramLink {
public:
    bool configured() const override { return true; }
    qsizetype track_count() const override { return qsizetype(list->size()); }
    bool loading() const override { return false; }
    bool syncing() const override { return false; }
    void load() override {}
    int chat_count() const override { return 0; }
    std::shared_ptr<const std::vector<library::TrackPtr>> tracks() const override { return list; }
    bool downloading(qint64 chat, qint64 msg) const override { return running.contains({chat, msg}); }
    void download(const library::TrackPtr &t, std::optional<bool> hebrew) override {
        running.insert({t->tg_chat, t->tg_msg});
        asked << hebrew;
    }
    std::shared_ptr<std::vector<library::TrackPtr>> list = std::make_shared<std::vector<library::TrackPtr>>();
    QSet<std::pair<qint64, qint64>> running;
    QList<std::optional<bool>> asked;
};

// Rows of the list as the DJ reads the song column.
inline QStringList column0(const ui::SearchPopup &w) {
    const ui::ResultsList *table = parts(w).table;
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r)
        out << table->item(r, 0)->text();
    return out;
}

inline QList<int> selected_rows(const ui::SearchPopup &w) {
    QList<int> out;
    for (const QModelIndex &i : parts(w).table->selectionModel()->selectedRows())
        out << i.row();
    std::sort(out.begin(), out.end());
    return out;
}

inline library::TrackPtr row_track(const QString &path, library::Source source, const QString &artist = {},
                                   const QString &title = {}) {
    auto t = std::make_shared<library::Track>(path);
    t->artist = artist;
    t->title = title;
    t->source = source;
    t->finalize();
    return t;
}

} // namespace velmora::uitest
