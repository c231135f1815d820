#pragma once
// The program's dark-and-gold palette, shared by every window: the search window, the settings
// window and its pages, the toast and the calibration overlay, the Telegram and terms windows.
#include <QString>

namespace velmora::kit {

inline const QString ACCENT = QStringLiteral("#D4A537");
inline const QString BG = QStringLiteral("#121110");
inline const QString FIELD = QStringLiteral("#1C1A17");
inline const QString LINE = QStringLiteral("#3A3428");
inline const QString GOLD_LINE = QStringLiteral("#6B5A34");
inline const QString TEXT = QStringLiteral("#EDE6D8");
inline const QString BRIGHT = QStringLiteral("#FFF4DE");
inline const QString CHAMP = QStringLiteral("#A8987A");
inline const QString MUTED = QStringLiteral("#7A6F5E");
inline const QString GOLD_SEL =
    QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #FFE9A8, stop:0.45 #E8B84A, stop:1 #B8892A)");
inline const QString SP_GREEN = QStringLiteral("#1ed760");
// Links, in every window: the accent's gold reads on the dark ground (Qt's blue does not).
inline const QString LINK = ACCENT;

} // namespace velmora::kit
