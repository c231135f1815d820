#pragma once
// Small stateless helpers of the search window: matching a downloaded file to its Telegram row,
// command-key letters in any keyboard layout, compact numbers and sizes, and the reading
// direction of a song name.
#include "library/track.h"

#include <QString>

#include <optional>

class QKeyEvent;

namespace velmora::ui {

// The file name a Telegram download saves a posted name under, before any clash counter:
// characters no file name may hold become "_", spaces and full stops are trimmed at both ends.
QString clean_download_name(const QString &posted);

// The name a posted file is saved under: the clean name with its stem cut so that the whole name
// stays within DOWNLOAD_NAME_BYTES in UTF-8 (room left for a clash counter and ".part"); empty
// when the name has no audio extension (nothing is saved then).
inline constexpr int DOWNLOAD_NAME_BYTES = 200;
QString download_name(const QString &posted);
// name with the clash counter n before its extension ("song (2).mp3"); name itself for n < 2.
QString numbered_download_name(const QString &name, int n);

// True when the file at path is the download of the Telegram row: its name is the row's posted
// stem, optionally followed by a clash counter " (n)", then the extension.
bool _download_matches(const library::Track &track, const QString &path);

// True for the command modifier (Command on macOS, Ctrl elsewhere) with the key that carries
// letter (A, Z or D) on the US layout, whatever letter the active layout gives that key.
bool is_combo(const QKeyEvent *ev, QChar letter);

// v with the given number of decimals, rounded as printf rounds the exact value (half to even).
QString fixed(double v, int decimals);
// 1.2K, 2M, 999; empty for none.
QString short_number(std::optional<qint64> n);
// 3.4MB, 12MB; empty for 0 or none.
QString size_text(std::optional<qint64> n);

// More Hebrew letters (alef to tav) than ASCII letters.
bool _mostly_hebrew(const QString &text);

} // namespace velmora::ui
