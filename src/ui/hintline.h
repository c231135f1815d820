#pragma once
// The search window's key-hint line: its items ("Shift+← לדק A", "Esc סגירה", …) joined by the
// separator, read right to left. Where the line is narrower than its text it wraps between items,
// never inside one, and grows a line taller instead of cutting the keys at the end off.
#include <QLabel>
#include <QString>
#include <QStringList>

namespace velmora::ui {

class HintLine : public QLabel {
    Q_OBJECT
public:
    // Between two items of the text.
    static inline const QString SEPARATOR = QStringLiteral("  ·  ");

    explicit HintLine(QWidget *parent = nullptr);

    // The text's items as the line shows them at this width: one entry per line, each the items
    // of that line joined by the separator (the text's leading right-to-left mark on every line).
    QStringList lines(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace velmora::ui
