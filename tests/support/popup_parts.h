#pragma once
// The search window's parts as its widget tree holds them (by object name, or by the symbol a
// button shows), for tests that drive the window or read what it shows.
#include "ui/downloadfeedback.h"
#include "ui/playlistside.h"
#include "ui/searchpopup.h"
#include "ui/songmenu.h"
#include "ui/style.h"

#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTimer>

namespace velmora::test {

// The window's parts as the widget tree holds them (by object name, or by the symbol a button
// shows).
struct Parts {
    QLineEdit *edit;
    ui::ResultsList *table;
    QLabel *status, *hint, *now_line, *offer_text, *tag_text;
    QWidget *offer_row, *tag_row;
    QPushButton *pin, *star, *globe, *match_btn, *new_btn, *settings_btn, *help_btn, *bug_btn, *bulk_btn;
    QPushButton *offer_yes, *offer_no, *tag_yes, *tag_no;
    QTimer *timer, *save_size_timer, *save_pos_timer;
    // The online sources' buttons by key ("youtube", …); none in the tester edition.
    QMap<QString, QPushButton *> src_btns;
};

inline QPushButton *button_showing(const QWidget *within, const QString &text) {
    for (QPushButton *b : within->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

inline Parts parts(const ui::SearchPopup &w) {
    auto label = [&](const char *name) { return w.findChild<QLabel *>(QString::fromLatin1(name)); };
    auto timer = [&](const char *name) { return w.findChild<QTimer *>(QString::fromLatin1(name)); };
    Parts p{};
    p.edit = w.findChild<QLineEdit *>(QStringLiteral("search"));
    p.table = w.findChild<ui::ResultsList *>();
    p.status = label("status");
    p.hint = label("hint");
    p.now_line = label("nowline");
    p.offer_text = label("offer_text");
    p.tag_text = label("tag_text");
    p.offer_row = w.findChild<QWidget *>(QStringLiteral("offer"));
    p.tag_row = w.findChild<QWidget *>(QStringLiteral("tag_question"));
    p.pin = button_showing(&w, QStringLiteral("📌"));
    p.star = button_showing(&w, QStringLiteral("★"));
    p.globe = button_showing(&w, QStringLiteral("🌍"));
    p.match_btn = button_showing(&w, QStringLiteral("🎯"));
    p.new_btn = button_showing(&w, QStringLiteral("🆕"));
    p.settings_btn = button_showing(&w, QStringLiteral("⚙"));
    p.help_btn = button_showing(&w, QStringLiteral("❓"));
    p.bug_btn = button_showing(&w, QStringLiteral("🐞"));
    p.bulk_btn = w.findChild<QPushButton *>(QStringLiteral("bulk"));
    p.offer_yes = button_showing(p.offer_row, QStringLiteral("קבע מיקום"));
    p.offer_no = button_showing(p.offer_row, QStringLiteral("לא"));
    p.tag_yes = button_showing(p.tag_row, QStringLiteral("הגדרתי, הוסף"));
    p.tag_no = p.tag_row->findChildren<QPushButton *>().value(1);
    p.timer = timer("search_delay");
    p.save_size_timer = timer("save_size");
    p.save_pos_timer = timer("save_place");
    for (const QString &key : ui::SRC_KEYS)
        if (QPushButton *b = button_showing(&w, ui::SRC_SYMBOL.value(key)))
            p.src_btns.insert(key, b);
    return p;
}

} // namespace velmora::test
