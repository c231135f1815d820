#pragma once
// The search window's look and shared tables: the program's palette (kit/palette.h) under the
// window's own names, the style sheet, the playlist-source
// tables, the list's headings and the small constants the window's code shares.
#include "kit/palette.h"

#include <QColor>
#include <QMap>
#include <QString>
#include <QStringList>
#include <Qt>

namespace velmora::ui {

// ---- palette: the program's, from the widget kit
using kit::ACCENT;
using kit::BG;
using kit::BRIGHT;
using kit::CHAMP;
using kit::FIELD;
using kit::GOLD_LINE;
using kit::GOLD_SEL;
using kit::LINE;
using kit::MUTED;
using kit::SP_GREEN;
using kit::TEXT;

// Format cell of a low-quality file.
inline const QColor LOW_Q_COLOR = QColor(QStringLiteral("#ff8a4c"));

// ---- playlist sources, in this order
inline const QStringList SRC_KEYS = {QStringLiteral("youtube"), QStringLiteral("deezer"), QStringLiteral("spotify")};
inline const QMap<QString, QString> SRC_COLOR = {{QStringLiteral("youtube"), QStringLiteral("#ff4e45")},
                                                 {QStringLiteral("deezer"), QStringLiteral("#a238ff")},
                                                 {QStringLiteral("spotify"), SP_GREEN}};
inline const QMap<QString, QString> SRC_ICON = {{QStringLiteral("youtube"), QStringLiteral("🔴")},
                                                {QStringLiteral("deezer"), QStringLiteral("🟣")},
                                                {QStringLiteral("spotify"), QStringLiteral("🟢")}};
inline const QMap<QString, QString> SRC_LABEL = {{QStringLiteral("youtube"), QStringLiteral("יוטיוב")},
                                                 {QStringLiteral("deezer"), QStringLiteral("Deezer")},
                                                 {QStringLiteral("spotify"), QStringLiteral("ספוטיפיי")}};
inline const QMap<QString, QString> SRC_SYMBOL = {{QStringLiteral("youtube"), QStringLiteral("▶")},
                                                  {QStringLiteral("deezer"), QStringLiteral("♪")},
                                                  {QStringLiteral("spotify"), QStringLiteral("♫")}};

// ---- the result list
// Song, tempo, key, plays, format, size.
inline const QStringList COLS = {QStringLiteral("שיר"),     QStringLiteral("BPM"),   QStringLiteral("סולם"),
                                 QStringLiteral("ניגונים"), QStringLiteral("פורמט"), QStringLiteral("גודל")};
// Key cells: 2 = the key of the song now, 1 = a harmonic match; no value = no fit.
inline constexpr int KEY_MATCH_ROLE = Qt::UserRole + 1;

// ---- decks and modes
inline constexpr int PREP = 2; // the preparation list, beside deck A (0) and deck B (1)
inline const QString PREP_MARK = QStringLiteral("✓ ");
inline constexpr int MATCH_BPM = 5;
inline constexpr int NEW_DAYS = 30;

// ---- the command key
// The text that names the command key before a letter: "⌘" on macOS (no plus sign follows),
// "Ctrl+" elsewhere. Read at every call, since the system flag may be set by tests.
QString MOD();
// Physical key of each command letter, for layouts that give the key another letter: macOS
// virtual key codes (compared with the event's native virtual key), and X11 key codes of the
// same US-layout keys (compared with the event's native scan code) elsewhere.
int native_key(QChar letter);

// Generic words of song titles that the shopping list does not try alone.
inline const QStringList GENERIC_WORDS = {
    QStringLiteral("intro"),   QStringLiteral("extended"), QStringLiteral("original"), QStringLiteral("radio"),
    QStringLiteral("רמיקס"),   QStringLiteral("מיקס"),     QStringLiteral("remix"),    QStringLiteral("סט"),
    QStringLiteral("רמיקסים"), QStringLiteral("cover"),    QStringLiteral("outro"),    QStringLiteral("edit"),
    QStringLiteral("mix"),     QStringLiteral("version"),  QStringLiteral("live"),     QStringLiteral("קאבר"),
    QStringLiteral("set")};

// The window's style sheet.
const QString &STYLE();
// The style sheet of one playlist-source button, in that source's colour.
QString source_button_style(const QString &key);

} // namespace velmora::ui
