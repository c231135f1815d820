// The settings window's Telegram page and its download-folder card. The card's looks at the disk
// (does the folder exist, does the disk scan reach it, can songs be written there) run off the
// GUI thread: the card shows a waiting line meanwhile and a late answer counts as a fixed one.
#include "core/guard.h"
#include "kit/bidi.h"
#include "core/settings.h"
#include "library/places.h"
#include "tools/settings_dialog.h"
#include "kit/numbers.h"
#include "kit/palette.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

Q_DECLARE_LOGGING_CATEGORY(lcSettingsDialog)

namespace velmora::tools::settings_dialog {

namespace {

// The answer travels as a QVariant because the probes below hand every test's result back in that
// type. A path that names a plain file answers false just like a missing one.
QVariant folder_exists(const QString &path) { return QFileInfo(path).isDir(); }

// The disk scan reaches the folder; the hook's own test when the shell gave one.
DiskTest scanned_test(const Hooks &h) {
    // The test is returned by value, so a caller can keep it in a closure without holding on to
    // the hooks.
    if (h.is_scanned)
        return h.is_scanned;
    return [](const QString &path) { return QVariant(library::is_scanned(path)); };
}

} // namespace

// Builds the card and returns the function that redraws it; the text given to that function is
// shown as the warning, and an empty text means nothing to report. Both tg.auto_dir and
// tg.folder_problem must be set, which _telegram() checks before calling. The closures hold the
// Telegram hooks by reference, so the hooks must outlive the card's widgets.
std::function<void(const QString &)> SettingsDialog::_download_folder(Page *page) {
    const TelegramHooks &tg = *h.telegram;
    auto *where = new QLabel;
    where->setObjectName(QStringLiteral("status"));
    auto *warn = new QLabel;
    warn->setObjectName(QStringLiteral("cardText"));
    for (QLabel *l : {where, warn}) {
        l->setWordWrap(true);
        l->setTextFormat(Qt::PlainText);
    }
    // Each refresh and each choice bumps the round: answers of an older round are not shown.
    auto round = std::make_shared<int>(0);
    // The function sits in a shared holder because of a circle: the buttons' handlers call the
    // refresh, and the refresh enables and disables those same buttons. The handlers take the
    // still empty holder now, and the body is put into it once the buttons exist, before any click
    // can arrive.
    auto refresh = std::make_shared<std::function<void(const QString &)>>();
    auto *open_btn = button(QStringLiteral("פתח תיקייה"), [this, &tg, refresh] {
        const QString chosen = settings.get(QStringLiteral("tg_download_dir")).to_string();
        if (!open_folder(chosen.isEmpty() ? tg.auto_dir() : chosen))
            (*refresh)(QStringLiteral("אי אפשר לפתוח את התיקייה עכשיו."));
    });
    // An empty setting stands for the automatic folder. Every reader of the setting here tests for
    // that, so going back to automatic means storing the empty text and not the automatic path.
    auto *auto_btn = button(QStringLiteral("חזור לאוטומטי"), [this, refresh] {
        settings.set(QStringLiteral("tg_download_dir"), QString());
        (*refresh)(QString());
    });
    // The choose button's handler needs the button itself, which does not exist while its handler
    // is being written. The holder is filled right after the button is made, and its QPointer
    // turns null if the button is destroyed while a probe is still running.
    auto pick_holder = std::make_shared<QPointer<QPushButton>>();
    const auto show_warning = [warn](const QString &text) {
        // The right-to-left mark is put in front even of an empty text, so the visibility must be
        // decided from the text passed in; the label's own text is never empty after this line.
        warn->setText(QChar(0x200F) + text);
        warn->setVisible(!text.isEmpty());
    };
    *refresh = [this, &tg, where, open_btn, auto_btn, show_warning, round,
                scanned = scanned_test(h)](const QString &error) {
        // Remembers the number of this refresh. If round 4 is waiting for the disk and a click
        // starts round 5, the answer for 4 finds the counter at 5 and leaves the card alone.
        const int mine = ++*round;
        const QString chosen = settings.get(QStringLiteral("tg_download_dir")).to_string();
        const QString folder = chosen.isEmpty() ? tg.auto_dir() : chosen;
        where->setText(QChar(0x200F) +
                       (chosen.isEmpty() ? QStringLiteral("אוטומטי") : QStringLiteral("התיקייה שבחרת")) +
                       QStringLiteral(": ") + kit::path_text(folder));
        // Called with an empty error too, which removes the warning or waiting line of an earlier
        // round.
        show_warning(error);
        auto_btn->setEnabled(!chosen.isEmpty());
        open_btn->setEnabled(false); // until the disk says the folder is there
        const QPointer<QWidget> alive(where);
        // The false is the answer that counts when the disk takes longer than LOOK_LIMIT: the open
        // button stays off and a chosen folder is reported as unavailable.
        probe(where, QStringLiteral("exists"), folder_exists, folder, false, LOOK_LIMIT, [=](const QVariant &there) {
            if (*round != mine)
                return;
            open_btn->setEnabled(there.toBool());
            // An error passed in stays on the card instead of being replaced by a folder warning.
            // The automatic folder gets no further check, so its card shows no warning from here.
            if (!error.isEmpty() || chosen.isEmpty())
                return;
            if (!there.toBool()) {
                show_warning(QStringLiteral("התיקייה לא זמינה עכשיו. עד שתחזור, השירים יורדים למיקום האוטומטי."));
                return;
            }
            // This second look starts only after the folder was found. Its late answer is true,
            // the opposite of the one above, so a slow disk does not raise a warning about
            // scanning that nobody has confirmed.
            probe(where, QStringLiteral("scanned"), scanned, chosen, true, LOOK_LIMIT, [=](const QVariant &seen) {
                if (*round == mine && !seen.toBool())
                    show_warning(
                        QStringLiteral("⚠ התוכנה לא סורקת את התיקייה הזאת, אז השירים אולי לא יופיעו בחיפוש בהמשך."));
            });
        });
    };
    // The choice runs in three steps: look whether the start folder exists, let the user pick,
    // then test that the picked folder can be written to. The setting changes only after the last
    // step succeeds.
    QPushButton *pick_btn = button(
        QStringLiteral("בחר תיקייה…"),
        [this, &tg, where, refresh, show_warning, round, pick_holder] {
            const QString chosen = settings.get(QStringLiteral("tg_download_dir")).to_string();
            const QString start = chosen.isEmpty() ? tg.auto_dir() : chosen;
            const QPointer<QPushButton> pick = *pick_holder;
            // The button stays off through all three steps, so a second click cannot open another
            // dialog meanwhile. Each way out, whether cancelled, refused or saved, has to call
            // again(), or the button would remain disabled.
            if (pick)
                pick->setEnabled(false);
            const auto again = [pick] {
                if (pick)
                    pick->setEnabled(true);
            };
            // The start folder is looked at first, off the GUI thread. When it is missing or the
            // answer is late, the dialog is opened without a start folder.
            probe(where, QStringLiteral("exists"), folder_exists, start, false, LOOK_LIMIT,
                  [=, this, &tg](const QVariant &there) {
                      const QString path =
                          pick_folder(this, QStringLiteral("לאן להוריד את השירים"), there.toBool() ? start : QString());
                      // No path came back, so nothing was chosen: the setting, the round and the
                      // texts on the card stay as they were.
                      if (path.isEmpty()) {
                          again();
                          return;
                      }
                      // Tidies the path before it is tested and stored, so both use the same
                      // spelling: "/music//sets/../new/" becomes "/music/new".
                      const QString folder = QDir::cleanPath(path);
                      ++*round; // the card now waits for this choice
                      show_warning(QStringLiteral("⏳ בודק שאפשר לשמור קבצים בתיקייה…"));
                      // Copies just the one hook into the test. The test runs on another thread
                      // and so touches neither the widgets nor the hooks object.
                      const DiskTest writable = [problem = tg.folder_problem](const QString &p) {
                          return QVariant(problem(p));
                      };
                      // An empty answer means the folder can be written to. The late answer is a
                      // non-empty text, so a disk that does not reply within WRITE_LIMIT counts as
                      // a refusal and the old choice stays.
                      probe(where, QStringLiteral("writable"), writable, folder, QStringLiteral("missing"), WRITE_LIMIT,
                            [=, this](const QVariant &problem) {
                                again();
                                if (!problem.toString().isEmpty()) {
                                    (*refresh)(QStringLiteral(
                                        "אי אפשר לשמור קבצים בתיקייה הזאת. הבחירה לא השתנתה, בחר תיקייה אחרת."));
                                    return;
                                }
                                // Has to come before the refresh, which reads the folder back from
                                // the settings.
                                settings.set(QStringLiteral("tg_download_dir"), folder);
                                qCInfo(lcSettingsDialog, "telegram download folder chosen");
                                (*refresh)(QString());
                            });
                  });
        },
        QStringLiteral("primary"));
    *pick_holder = pick_btn;
    QFrame *box =
        page->add(card(QStringLiteral("לאן להוריד את השירים"), QStringLiteral("שירים שכבר הורדת נשארים במקום שלהם."),
                       {pick_btn, open_btn, auto_btn}, true));
    // Relies on the layout card() builds: the first item of the box must be a vertical layout. The
    // cast is not checked at run time, so a change to that structure has to be followed here.
    auto *column = static_cast<QVBoxLayout *>(box->layout()->itemAt(0)->layout());
    column->addWidget(where);
    column->addWidget(warn);
    // Hidden until there is something to say, so that an empty label takes no room in the card.
    warn->hide();
    return [refresh](const QString &error) { (*refresh)(error); };
}

// Builds the page once; what changes later is filled in by the refresher at the end. Most cards
// depend on a hook, and a hook that is not set leaves its card out. h.telegram itself must not be
// null.
Page *SettingsDialog::_telegram() {
    const TelegramHooks &tg = *h.telegram;
    auto *page = new Page(QStringLiteral("טלגרם"),
                          QStringLiteral("שירים מקבוצות הטלגרם שלך — מופיעים בחיפוש, ו-Enter מוריד אותם."));
    if (tg.open)
        page->add(card(QStringLiteral("חיבור ובחירת קבוצות"),
                       QStringLiteral("סורקים QR בטלפון (טלגרם ← הגדרות ← מכשירים) ובוחרים מאילו קבוצות לחפש."),
                       {button(QStringLiteral("חיבור / קבוצות…"), _run(tg.open), QStringLiteral("primary"))}));
    QLabel *status = page->add(new QLabel);
    status->setObjectName(QStringLiteral("status"));
    status->setWordWrap(true);
    if (tg.open_guide)
        page->add(card(QStringLiteral("📘 מדריך: מפתח API עצמי"),
                       QStringLiteral("מדריך מצולם, צעד אחר צעד, לחיבור עם מפתח משלך מ-") +
                           kit::ltr(QStringLiteral("my.telegram.org")) +
                           QStringLiteral(" (למתקדמים, או אם החיבור הרגיל לא עובד)."),
                       {button(QStringLiteral("פתח מדריך"), tg.open_guide)}));
    // Stays null when there is no sync hook; the refresher tests for that before showing or hiding
    // the card.
    QFrame *sync = nullptr;
    if (tg.sync)
        sync = page->add(card(QStringLiteral("סנכרן עכשיו"),
                              QStringLiteral("בודק עכשיו אם עלו שירים חדשים בקבוצות (זה קורה גם לבד מדי פעם)."),
                              {button(QStringLiteral("סנכרן"), _run(tg.sync))}));
    std::function<void(const QString &)> folder_refresh;
    if (tg.auto_dir && tg.folder_problem)
        folder_refresh = _download_folder(page);
    // The box and its rows layout are created together, so the refresher needs to test only the
    // box before using either.
    QFrame *depth_box = nullptr;
    QVBoxLayout *rows = nullptr;
    if (tg.depth && tg.set_depth) {
        depth_box = page->add(new QFrame);
        depth_box->setObjectName(QStringLiteral("card"));
        auto *lay = new QVBoxLayout(depth_box);
        lay->setContentsMargins(16, 13, 16, 13);
        auto *title = new QLabel(QStringLiteral("כמה זמן אחורה לחפש בכל קבוצה"));
        title->setObjectName(QStringLiteral("cardTitle"));
        lay->addWidget(title);
        rows = new QVBoxLayout;
        lay->addLayout(rows);
    }
    if (tg.terms)
        page->add(card(QStringLiteral("תנאי שימוש – טלגרם"), QStringLiteral("התנאים שאישרת לפני החיבור."),
                       {button(QStringLiteral("הצג"), _run(tg.terms))}));
    // Holds plain pointers to widgets of the page and is stored in that page's own list. The hooks
    // are held by reference and asked again on every run, so the texts follow the current state.
    page->refreshers.push_back([&tg, status, sync, folder_refresh, depth_box, rows] {
        if (folder_refresh)
            folder_refresh(QString());
        const QList<TelegramChat> chats = tg.chats ? tg.chats() : QList<TelegramChat>();
        if (chats.isEmpty())
            status->setText(QStringLiteral("עוד לא חיברת קבוצות."));
        else
            status->setText(QStringLiteral("✔ מחובר · ") + QString::number(chats.size()) + QStringLiteral(" קבוצות") +
                            (tg.syncing && tg.syncing() ? QStringLiteral(" · ⏳ סורק עכשיו…") : QString()));
        if (sync)
            sync->setVisible(!chats.isEmpty());
        if (!depth_box)
            return;
        depth_box->setVisible(!chats.isEmpty());
        // Empties the list before it is filled again. takeAt() hands over the layout item but not
        // its widget, so both are released here; the widget goes through deleteLater() because a
        // refresh may be running inside a signal of one of its own controls.
        while (QLayoutItem *item = rows->takeAt(0)) {
            if (QWidget *w = item->widget())
                w->deleteLater();
            delete item;
        }
        const auto coverage = tg.coverage ? tg.coverage() : QHash<qint64, std::pair<qint64, qint64>>();
        for (const TelegramChat &chat : chats) {
            // A group without a coverage entry gets zero songs and zero as its oldest time, which
            // the next line shows as not scanned yet.
            const auto [n, oldest] = coverage.value(chat.id, {0, 0});
            const QString since = oldest != 0
                                      ? QDateTime::fromSecsSinceEpoch(oldest).toString(QStringLiteral("dd.MM.yyyy"))
                                      : QStringLiteral("עוד לא נסרקה");
            auto *row = new QWidget;
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 4, 0, 4);
            // Right to left, the title isolated so a Latin title leaves the count in place; the
            // title is the group's own text and never markup.
            auto *label =
                new QLabel(QString(QChar(0x200F)) + QChar(0x2068) + chat.title.toHtmlEscaped() + QChar(0x2069) +
                           QStringLiteral("   <span style='color:") + kit::MUTED + QStringLiteral("'>· ") +
                           kit::grouped(n) + QStringLiteral(" שירים מ-") + since + QStringLiteral("</span>"));
            label->setTextFormat(Qt::RichText);
            auto *combo = new QComboBox;
            const int current = tg.depth(chat.id);
            for (const auto &[days, text] : tg.depths) {
                // The number of days is kept as the item's data, so the handler below reads it
                // directly and does not depend on the text or position of the entry.
                combo->addItem(QChar(0x200F) + text, days);
                // When the stored depth equals none of the offered ones, the box keeps showing its
                // first entry, and nothing is written back.
                if (days == current)
                    combo->setCurrentIndex(combo->count() - 1);
            }
            // Connected only after the box is filled: adding the first item and selecting the
            // current one both emit this signal, and each refresh would otherwise store depths the
            // user never picked. The chat id is copied because the list being looped over is gone
            // when the user makes a choice.
            QObject::connect(
                combo, &QComboBox::currentIndexChanged, combo,
                core::guard::wrap([&tg, id = chat.id, combo](int) { tg.set_depth(id, combo->currentData().toInt()); }));
            line->addWidget(label, 1);
            line->addWidget(combo);
            rows->addWidget(row);
        }
    });
    return page;
}

} // namespace velmora::tools::settings_dialog
