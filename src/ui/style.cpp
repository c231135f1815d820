/*
 * Builds the search window's style sheets by joining the palette's colour strings into Qt style
 * sheet text, and gives the key name and the physical key codes that fit the running system. The
 * window's sheet is assembled once and shared from then on, while a source button's sheet is put
 * together anew at each call. The two key functions look at core::is_mac each time, so they follow
 * a change of the flag.
 */
#include "ui/style.h"

#include "core/osflags.h"

namespace velmora::ui {

QString MOD() { return core::is_mac ? QStringLiteral("⌘") : QStringLiteral("Ctrl+"); }

// Knows the capitals A, Z and D; another character, a small 'a' included, gives -1. A's code on
// macOS is 0, so a caller must test for -1, not for zero, to see that a letter has no key.
int native_key(QChar letter) {
    const bool mac = core::is_mac;
    switch (letter.unicode()) {
    case 'A': return mac ? 0 : 38;
    case 'Z': return mac ? 6 : 52;
    case 'D': return mac ? 2 : 40;
    default: return -1;
    }
}

// Built at the first call; the reference stays valid for the rest of the run. The active star
// trades padding for border (2 + 5 px against 1 + 6 px), so its height does not jump. The rules on
// the active and dim properties need the widget's style polished again after the property changes.
const QString &STYLE() {
    static const QString sheet =
        QStringList{
            "#frame { background: " + BG + "; border: 1px solid " + GOLD_LINE + "; border-radius: 14px; }",
            "QLineEdit { background: " + FIELD + "; color: " + BRIGHT + "; border: 1px solid " + LINE +
                "; border-radius: 9px; padding: 10px 14px; font-size: 21px; selection-background-color: " + ACCENT +
                "; selection-color: #14110A; }",
            "QLineEdit:focus { border-color: " + ACCENT + "; }",
            "QTableWidget { background: transparent; color: " + TEXT + "; border: none; font-size: 14px; outline: 0; }",
            "QTableWidget::item { padding: 2px 8px; border: none; }",
            "QTableWidget::item:selected { background: " + GOLD_SEL + "; color: #14110A; }",
            "#star { background: " + FIELD + "; color: #E8B84A; border: 1px solid " + GOLD_LINE +
                "; border-radius: 9px; font-size: 22px; min-width: 46px; padding: 6px 0; }",
            "#star:hover { border-color: #E8B84A; }",
            "#star[active=\"true\"] { background: #3A2E14; border: 2px solid #FFD45A; padding: 5px 0; }",
            "QLineEdit[dim=\"true\"]:focus { border-color: " + LINE + "; }",
            "#pin { background: " + FIELD + "; color: " + CHAMP + "; border: 1px solid " + LINE +
                "; border-radius: 9px; font-size: 18px; min-width: 46px; padding: 6px 0; }",
            "#pin:hover { border-color: " + ACCENT + "; }",
            "#pin:checked { background: " + ACCENT + "; border-color: " + ACCENT + "; }",
            "#bulk { background: " + FIELD +
                "; color: #7fb2ff; border: 1px solid #7fb2ff; border-radius: 8px; "
                "font-size: 13px; padding: 3px 10px; }",
            "#bulk:hover { background: #24324a; }",
            "#nowline { color: " + CHAMP + "; font-size: 13px; padding: 0 4px; }",
            "QHeaderView::section { background: transparent; color: " + CHAMP +
                "; border: none; padding: 2px 8px; font-size: 12px; }",
            "QLabel { color: " + CHAMP + "; font-size: 12px; }",
            "QScrollBar:vertical { background: transparent; width: 8px; }",
            "QScrollBar::handle:vertical { background: #4A4030; border-radius: 4px; min-height: 30px; }",
            "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }",
        }
            .join(QLatin1Char('\n'));
    return sheet;
}

QString source_button_style(const QString &key) {
    // A key outside SRC_COLOR gives an empty colour and so declarations without a value; key must
    // be one of SRC_KEYS.
    const QString c = SRC_COLOR.value(key);
    return "QPushButton { background: " + FIELD + "; color: " + c + "; border: 1px solid " + LINE +
           "; border-radius: 9px; font-size: 19px; font-weight: bold; min-width: 40px; padding: 5px 0; }"
           "QPushButton:hover { border-color: " +
           c +
           "; }"
           "QPushButton:checked { background: " +
           c + "; color: #0b0c0f; border-color: " + c + "; }";
}

} // namespace velmora::ui
