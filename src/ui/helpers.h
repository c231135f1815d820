#pragma once
// Small stateless helpers of the search window: command-key letters in any keyboard layout,
// compact numbers and sizes, and the reading direction of a song name.
#include <QString>

#include <optional>

class QKeyEvent;

namespace velmora::ui {

// True for the command modifier (Command on macOS, Ctrl elsewhere) with the key that carries
// letter (A, Z or D) on the US layout, whatever letter the active layout gives that key.
bool is_combo(const QKeyEvent *ev, QChar letter);

// v with the given number of decimals, rounded as printf rounds the exact value (half to even).
QString fixed(double v, int decimals);
// 1.2K, 2M, 999; empty for none.
QString short_number(std::optional<qint64> n);
// 3.4MB, 12MB; empty for 0 or none.
QString size_text(std::optional<qint64> n);

// A number of songs as Hebrew says it: "שיר אחד" for one, else the number grouped by thousands
// and "שירים" ("0 שירים", "1,234 שירים").
QString songs_text(qint64 n);

// More Hebrew letters (alef to tav) than ASCII letters.
bool _mostly_hebrew(const QString &text);

} // namespace velmora::ui
