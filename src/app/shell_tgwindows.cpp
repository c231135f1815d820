/*
 * Runs the connect window over an adapter built on the stack, which lasts just as long as the call
 * that runs the window.
 */
#include "app/shell_tgwindows.h"

#include "app/shell.h"
#include "core/edition.h"
#include "telegram/tg_dialog.h"
#include "tools/consent.h"
#include "ui/searchpopup.h"

namespace velmora::app {

void open_telegram_dialog(Shell &shell, telegram_source::TelegramSource &source) {
    shell.popup->hide_popup(false);
    tg_dialog::SourceAccount account(source);
    tg_dialog::open_gated(account, shell.settings, edition::TESTER());
}

void show_terms() { consent::show_terms(); }

} // namespace velmora::app
