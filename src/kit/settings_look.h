#pragma once
// The shared look of the newer windows (the settings window, the shortcut windows, the first-run
// window, the performance page): one dark and gold style sheet, and the building blocks of their
// pages: the gold on/off switch, a card (bold title, one sentence, the controls) and a button.
// Widgets take the look by kind and by the object names "page", "title", "subtitle",
// "cardTitle", "cardText", "status", "brand", "version", "card", "primary" and "danger".
#include <QAbstractButton>
#include <QFrame>
#include <QPushButton>
#include <QString>

#include <functional>
#include <initializer_list>

namespace velmora::kit {

// The card background.
inline const QString CARD = QStringLiteral("#191714");
// The whole style sheet, built once from the search window's palette.
const QString &STYLE();
// Dresses a window of plain widgets in the shared look: the style sheet, and a palette of the same
// colours for what the style sheet leaves to the palette ("palette(text)", the frames of plain
// widgets).
void dark_window(QWidget *window);

// The gold switch; it draws itself and takes no style sheet rule.
class Toggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit Toggle(bool checked = false, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A card: the title and, when not empty, the sentence (both right to left), then the controls,
// beside the text (horizontal) or under it (vertical). The controls become the card's children.
QFrame *card(const QString &title, const QString &text, std::initializer_list<QWidget *> controls = {},
             bool vertical = false);
// A push button in the shared look: trailing "…" dropped, pointing-hand cursor, the kind
// ("primary", "danger") as its object name; each click calls fn.
QPushButton *button(const QString &text, std::function<void()> fn, const QString &kind = {});

} // namespace velmora::kit
