// The settings window's library page: duplicates and their review folder, the Rekordbox export,
// the DJ programs whose libraries count, the Traktor library in use, the rescan and the search
// window's place. The library reloads run off the GUI thread: the card shows a waiting line and
// its controls rest until the reload has ended.
#include "kit/numbers.h"
#include "kit/bidi.h"
#include "core/guard.h"
#include "core/settings.h"
#include "tools/settings_dialog.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstdio>

namespace velmora::tools::settings_dialog {

namespace {

// Shared by the Rekordbox, DJ program and Traktor cards. Each puts U+200F, the right-to-left mark,
// in front, so the line runs from the right although it opens with a symbol.
const QString WAITING = QStringLiteral("⏳ קורא את הספרייה מחדש…");

// The argument is the Qt object name, not the text: the label starts empty. It has no parent until
// a layout takes it, so every label made here must be added to one.
QLabel *label(const QString &name, bool wrap = true) {
    auto *l = new QLabel;
    l->setObjectName(name);
    l->setWordWrap(wrap);
    return l;
}

// Relies on how a card is built: its first layout item must itself be a vertical layout. The cast
// is unchecked, so a change to the card's structure has to be matched here.
QVBoxLayout *text_column(QFrame *card) { return static_cast<QVBoxLayout *>(card->layout()->itemAt(0)->layout()); }

// Runs a background reload with the widgets resting; then, if the window still stands, after.
void reload(const Background &work, QWidget *context, const QList<QWidget *> &rest, std::function<void()> after) {
    // The controls are disabled before the work starts, so a second click cannot start another
    // reload from the same card while this one runs.
    for (QWidget *w : rest)
        w->setEnabled(false);
    // The window can be destroyed while the work runs. These pointers turn null when their widget
    // goes, where plain ones would dangle.
    QList<QPointer<QWidget>> kept;
    for (QWidget *w : rest)
        kept << w;
    // Callers pass as context the same label that their after function writes to. Its being alive
    // is therefore what makes the raw pointers inside after usable when the work ends.
    work([context = QPointer<QWidget>(context), kept, after = std::move(after)] {
        if (!context)
            return; // the window closed meanwhile
        for (const auto &w : kept)
            if (w)
                w->setEnabled(true);
        // Runs last, once the controls are enabled again. An empty function is allowed and means
        // there is nothing to show at the end.
        if (after)
            core::guard::call(after);
    });
}

} // namespace

// Each card is built only if the hooks it needs are set. Texts that follow changing state are not
// filled in here: their labels stay empty until the functions pushed to page->refreshers run.
Page *SettingsDialog::_library() {
    auto *page = new Page(QStringLiteral("ספרייה ושירים כפולים"),
                          QStringLiteral("השירים שהתוכנה מכירה במחשב, וניקוי עותקים כפולים."));

    // ---- duplicates and the review folder
    if (h.dups) {
        // A reference into h, not a copy. The refresher below keeps it after this method has
        // returned, so h.dups must stay in place and unchanged in address as long as the page
        // lives.
        const DuplicateHooks &d = *h.dups;
        page->add(
            card(QStringLiteral("🧹 חיפוש שירים כפולים"),
                 QStringLiteral(
                     "מוצא עותקים זהים ודומים. שום דבר לא נמחק: הכפולים עוברים לתיקיית בדיקה, ואפשר להחזיר הכול."),
                 {button(QStringLiteral("חפש…"), _run(d.search), QStringLiteral("primary"))}));
        QLabel *waiting_text = label(QStringLiteral("cardText"), false);
        QFrame *review = page->add(
            card(QStringLiteral("תיקיית הבדיקה"), QString(),
                 {button(QStringLiteral("📂 פתח"), _run(d.open_folder)),
                  button(QStringLiteral("↶ החזר הכול"), _run(d.undo_all)),
                  button(QStringLiteral("🗑 מחק סופית"), _run(d.delete_all), QStringLiteral("danger"))},
                 true));
        // The label goes under the card's title, in the text column, because its content changes
        // while the card's own description is left empty.
        text_column(review)->addWidget(waiting_text);
        page->refreshers.push_back([&d, review, waiting_text] {
            const auto [n, size] = d.waiting();
            // With nothing waiting the whole card disappears, its buttons for restoring and
            // deleting included.
            review->setVisible(n != 0);
            if (n == 0) {
                // Clears the old count too, so the hidden card does not hold a stale number.
                waiting_text->setText(QString());
                return;
            }
            char gb[32];
            // Decimal gigabytes, two places: 2,500,000,000 bytes gives "2.50", and 4,000,000 bytes
            // gives "0.00".
            std::snprintf(gb, sizeof gb, "%.2f", double(size) / 1e9);
            waiting_text->setText(QString::number(n) + QStringLiteral(" קבצים · ") +
                                  kit::ltr(QLatin1String(gb) + QStringLiteral(" GB")) +
                                  QStringLiteral(" מחכים לבדיקה"));
        });
    }

    // ---- the Rekordbox export
    if (h.rb_status && h.rb_reload) {
        QLabel *rb_text = label(QStringLiteral("cardText"));
        // Serves twice: as a page refresher and as the last step of a reload, where it replaces
        // the waiting line with the new counts.
        const auto rb_refresh = [this, rb_text] {
            const RbStatus st = h.rb_status();
            // A missing path and an empty one both mean that no export is known.
            if (st.path && !st.path->isEmpty()) {
                // The file name is isolated: the set count after it stays in its place.
                QString line = QChar(0x200F) + QStringLiteral("✔ ") + QString::number(st.songs) +
                               QStringLiteral(" שירים מ-") + kit::ltr(QFileInfo(*st.path).fileName());
                if (st.sets != 0)
                    line += QStringLiteral(" · ") + QString::number(st.sets) + QStringLiteral(" סטים מההיסטוריה");
                // A path is known although the user's setting is empty, so the file was found
                // automatically, and the line says so.
                if (settings.get(QStringLiteral("rb_xml")).to_string().isEmpty())
                    line += QStringLiteral(" (נמצא לבד)");
                rb_text->setText(line);
            } else {
                rb_text->setText(QChar(0x200F) + QStringLiteral("עוד לא נמצא קובץ ייצוא של Rekordbox."));
            }
        };
        // The click handlers need both buttons, but are created before both exist. They share this
        // list through the pointer, and it is filled once the two buttons are made; a plain copy
        // would stay empty.
        auto buttons = std::make_shared<QList<QWidget *>>();
        // Common path of both buttons. An empty path clears the choice and so returns to automatic
        // finding. The setting is stored before the reload starts, so the new choice is already in
        // place when the work begins.
        const auto use = [this, rb_text, rb_refresh, buttons](const QString &path) {
            settings.set(QStringLiteral("rb_xml"), path);
            rb_text->setText(QChar(0x200F) + WAITING);
            reload(h.rb_reload, rb_text, *buttons, rb_refresh);
        };
        QPushButton *pick = button(QStringLiteral("בחר קובץ…"), [this, rb_text, use] {
            QString current = settings.get(QStringLiteral("rb_xml")).to_string();
            if (current.isEmpty() && h.rb_status)
                current = h.rb_status().path.value_or(QString()); // the export found by itself
            const QString path = pick_file(this, QStringLiteral("בחר את קובץ ה-XML של Rekordbox"), current,
                                           QStringLiteral("Rekordbox XML (*.xml)"));
            // The file dialog was cancelled: setting, text and library stay as they are.
            if (path.isEmpty())
                return;
            // Tested before anything is stored, so a wrong file leaves the earlier choice in
            // force. Only the text changes, until the next refresh writes the status again.
            if (!is_rekordbox_xml(path)) {
                rb_text->setText(QChar(0x200F) + QStringLiteral("הקובץ הזה לא נראה כמו ייצוא של Rekordbox."));
                return;
            }
            use(path);
        });
        QPushButton *find = button(QStringLiteral("מצא לבד"), [use] { use(QString()); });
        *buttons = {pick, find};
        QFrame *rb = page->add(
            card(QStringLiteral("🎛 ספריית Rekordbox"),
                 QStringLiteral("ב-Rekordbox: ") +
                     kit::steps({QStringLiteral("File"), QStringLiteral("Export Collection in xml format")}) +
                     QStringLiteral(". ככה החיפוש מכיר את ה-BPM, הסולם, ההשמעות "
                                    "והפלייליסטים של Rekordbox. אחרי שינויים גדולים ב-Rekordbox מייצאים שוב."),
                 {pick, find}, true));
        text_column(rb)->addWidget(rb_text);
        page->refreshers.push_back(rb_refresh);
    }

    // ---- which DJ programs count, and which Traktor library
    if (h.sources_reload) {
        auto *rows = new QWidget;
        auto *lay = new QVBoxLayout(rows);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(6);
        QLabel *src_note = label(QStringLiteral("status"));
        auto switches = std::make_shared<QList<QWidget *>>();
        // The setting lists the programs that are switched off. If it is absent or not an array
        // the result is empty, so every program counts as on.
        const auto off_list = [this] {
            QStringList off;
            const core::jsonvalue::Value v = settings.get(QStringLiteral("sources_off"));
            if (const core::jsonvalue::Array *a = v.array())
                for (const core::jsonvalue::Value &e : *a)
                    off << e.to_string();
            return off;
        };
        const std::pair<const char *, const char *> programs[] = {
            {"traktor", "Traktor"}, {"rekordbox", "Rekordbox"}, {"serato", "Serato"}, {"virtualdj", "VirtualDJ"}};
        for (const auto &[key_c, name] : programs) {
            const QString key = QLatin1String(key_c);
            auto *t = new Toggle(!off_list().contains(key));
            // The list is read again on each switch, because the other toggles write to the same
            // setting. Entries other than this key are carried over, even ones that are not text,
            // and all duplicates of the key drop out. From ["serato", "traktor"], switching
            // traktor on leaves ["serato"]; switching rekordbox off then gives ["serato",
            // "rekordbox"].
            connect(t, &Toggle::toggled, t, core::guard::wrap([this, t, key, src_note, switches](bool on) {
                        const core::jsonvalue::Value old = settings.get(QStringLiteral("sources_off"));
                        core::jsonvalue::Array list;
                        if (const core::jsonvalue::Array *a = old.array())
                            for (const core::jsonvalue::Value &e : *a)
                                if (!(e.is_string() && e.to_string() == key))
                                    list.push_back(e);
                        if (!on)
                            list.push_back(key);
                        settings.set(QStringLiteral("sources_off"), list);
                        t->update();
                        src_note->setText(QChar(0x200F) + WAITING);
                        // The shared list is read at the time of the click, when it holds all the
                        // toggles, so the whole group rests and not just the one that was
                        // switched.
                        reload(h.sources_reload, src_note, *switches, [src_note] { src_note->clear(); });
                    }));
            *switches << t;
            auto *row = new QHBoxLayout;
            auto *name_label = label(QStringLiteral("cardText"), false);
            name_label->setText(QLatin1String(name));
            // Without AlignAbsolute, Qt mirrors AlignRight in a right-to-left layout and the name
            // would land at the left.
            name_label->setAlignment(Qt::AlignAbsolute | Qt::AlignRight |
                                     Qt::AlignVCenter); // a Latin name, at the right
            row->addWidget(name_label, 1);
            row->addWidget(t);
            lay->addLayout(row);
        }
        lay->addWidget(src_note);
        page->add(card(
            QStringLiteral("🎚 מאילו תוכנות לקחת ספרייה והיסטוריה"),
            QStringLiteral("BPM, סולם, ניגונים, פלייליסטים והסטים של ★. כבה תוכנה שאתה רק בודק, כדי שהיא לא תשנה לך את "
                           "ההמלצות. השירים עצמם עדיין נמצאים בחיפוש."),
            {rows}, true));

        const QList<library::TraktorFolder> folders =
            h.traktor_folders ? h.traktor_folders() : QList<library::TraktorFolder>();
        // With one folder or none there is nothing to choose, so the card is left out. The folders
        // are read once, while the page is built.
        if (folders.size() > 1) {
            QString chosen = settings.get(QStringLiteral("traktor_folder")).to_string();
            // A stored name that matches no present folder is shown as automatic. The setting
            // itself is not changed, so the choice shows again if the folder returns.
            if (std::none_of(folders.begin(), folders.end(), [&](const auto &f) { return f.name == chosen; }))
                chosen.clear();
            auto *tr_box = new QWidget;
            auto *tr_lay = new QVBoxLayout(tr_box);
            tr_lay->setContentsMargins(0, 0, 0, 0);
            tr_lay->setSpacing(2);
            auto *group = new QButtonGroup(tr_box);
            QLabel *tr_note = label(QStringLiteral("status"));
            const auto tr_refresh = [this, tr_note] {
                // The warning wins over the usual text: if the open program and the chosen library
                // differ, the line names both and stops there.
                if (const auto clash = h.choice_mismatch ? h.choice_mismatch() : std::nullopt) {
                    tr_note->setText(QChar(0x200F) + QStringLiteral("⚠ פתוח עכשיו ") + clash->open +
                                     QStringLiteral(", אבל הספרייה היא של ") + clash->chosen + QLatin1Char('.'));
                    return;
                }
                // Shows the name of the folder that holds the collection file, so
                // X/Y/collection.nml gives "Y". If no file is found, nothing follows the colon.
                const std::optional<QString> file = h.find_collection ? h.find_collection() : std::nullopt;
                tr_note->setText(QChar(0x200F) + QStringLiteral("בשימוש עכשיו: ") +
                                 (file ? QFileInfo(*file).dir().dirName() : QString()));
            };
            auto radios = std::make_shared<QList<QWidget *>>();
            // The empty value stands for automatic, which is why a cleared choice above selects
            // this row.
            std::vector<std::pair<QString, QString>> options = {
                {QString(), QStringLiteral("אוטומטי (מומלץ), לפי הגרסה שפתוחה")}};
            for (const library::TraktorFolder &f : folders)
                options.emplace_back(
                    f.name, QStringLiteral("תמיד ") + kit::ltr(f.name) +
                                (f.songs ? QStringLiteral(" · ") + kit::grouped(*f.songs) + QStringLiteral(" שירים")
                                         : QString()));
            for (const auto &[value, text] : options) {
                auto *radio = new QRadioButton(QChar(0x200F) + text);
                // Set before the signal is connected; otherwise opening the page would store the
                // value and start a reload.
                radio->setChecked(value == chosen);
                connect(radio, &QRadioButton::toggled, radio,
                        core::guard::wrap([this, value = value, tr_note, tr_refresh, radios](bool on) {
                            // Changing the choice fires toggled twice, off for the old button and
                            // on for the new one. Only the second may act, or one click would
                            // reload twice.
                            if (!on)
                                return;
                            settings.set(QStringLiteral("traktor_folder"), value);
                            tr_note->setText(QChar(0x200F) + WAITING);
                            reload(h.sources_reload, tr_note, *radios, tr_refresh);
                        }));
                group->addButton(radio);
                tr_lay->addWidget(radio);
                *radios << radio;
            }
            tr_lay->addWidget(tr_note);
            page->add(card(QStringLiteral("🎧 איזו ספרייה של Traktor"),
                           QStringLiteral("יש במחשב יותר מגרסה אחת של Traktor. הבחירה קובעת גם את ★ ואת ההיסטוריה."),
                           {tr_box}, true));
            // Not called while building, so the note stays empty until the page's first refresh.
            page->refreshers.push_back(tr_refresh);
        }
    }

    if (h.rescan)
        page->add(card(QStringLiteral("סרוק את המחשב מחדש"), QStringLiteral("אם הוספת שירים ולא רואים אותם בחיפוש."),
                       {button(QStringLiteral("סרוק"), _run(h.rescan))}));
    if (h.reset_position)
        page->add(card(QStringLiteral("החזר את חלון החיפוש למקום הרגיל"), QStringLiteral("אם גררת אותו ושכחת איפה."),
                       {button(QStringLiteral("החזר"), _run(h.reset_position))}));
    return page;
}

} // namespace velmora::tools::settings_dialog
