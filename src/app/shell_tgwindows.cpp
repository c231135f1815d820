#include "app/shell_tgwindows.h"

#include "app/shell.h"
#include "core/edition.h"
#include "telegram/tg_dialog.h"
#include "tools/consent.h"
#include "ui/searchpopup.h"

#include <QMenu>

namespace velmora::app {

void open_telegram_dialog(Shell &shell, telegram_source::TelegramSource &source) {
    shell.popup->hide_popup(false);
    tg_dialog::SourceAccount account(source);
    tg_dialog::open_gated(account, shell.settings, edition::TESTER());
}

void show_terms() { consent::show_terms(); }

void add_telegram_window_rows(Shell &shell, QMenu &menu, telegram_source::TelegramSource *source) {
    if (!source)
        return;
    QObject::connect(menu.addAction(QStringLiteral("טלגרם: חיבור ובחירת קבוצות…")), &QAction::triggered, &shell,
                     guarded([&shell, source] { open_telegram_dialog(shell, *source); }));
    if (edition::TESTER())
        QObject::connect(menu.addAction(QStringLiteral("תנאי שימוש – טלגרם")), &QAction::triggered, &shell,
                         guarded([] { show_terms(); }));
}

} // namespace velmora::app
