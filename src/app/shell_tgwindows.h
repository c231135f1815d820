#pragma once
// The shell's Telegram windows (the tray's entries in shell_telegram.cpp open them): the connect window (behind the
// Telegram terms in the tester edition) and the terms shown read only. Everything here runs on
// the GUI thread; each window runs modally and the call returns once it closed.

namespace velmora::telegram_source {
class TelegramSource;
}

namespace velmora::app {

class Shell;

// Hides the search window, then runs the connect window for source; in the tester edition only
// once the DJ accepted the terms (refused: nothing opens, and the next time asks again).
void open_telegram_dialog(Shell &shell, telegram_source::TelegramSource &source);
// The Telegram terms, read only.
void show_terms();

} // namespace velmora::app
