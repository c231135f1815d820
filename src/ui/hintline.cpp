/*
 * Wraps a separated list of hints between its items and paints the lines itself. lines() is the
 * one place that decides the breaks; both the height given to the layout and the painting go
 * through it, so they agree for the same width and font.
 */
#include "ui/hintline.h"

#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace velmora::ui {

namespace {

const QChar RLM(0x200F);

} // namespace

HintLine::HintLine(QWidget *parent) : QLabel(parent) {
    setLayoutDirection(Qt::RightToLeft);
    setTextFormat(Qt::PlainText);
    // However long the text, the line never widens the window; it wraps instead.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(0);
}

QStringList HintLine::lines(int width) const {
    QString body = text();
    // The leading mark is taken off before splitting and put back on every line, so each wrapped
    // line keeps the right-to-left reading.
    const QString mark = body.startsWith(RLM) ? QString(RLM) : QString();
    body.remove(0, mark.size());
    const QStringList items = body.split(SEPARATOR);
    const QFontMetrics fm(font());
    QStringList out;
    QString line;
    for (const QString &item : items) {
        const QString longer = line.isEmpty() ? item : line + SEPARATOR + item;
        // With items 40 wide, separators 10 and a width of 100, two items fit (90) and the third
        // starts a new line (140). An item wider than the line still gets one of its own, uncut.
        if (!line.isEmpty() && fm.horizontalAdvance(mark + longer) > width) {
            out << mark + line;
            line = item;
        } else {
            line = longer;
        }
    }
    // Empty text still yields one line, so the height never drops to zero lines.
    if (!line.isEmpty() || out.isEmpty())
        out << mark + line;
    return out;
}

int HintLine::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    const int inner = std::max(0, width - m.left() - m.right());
    return int(lines(inner).size()) * fontMetrics().lineSpacing() + m.top() + m.bottom();
}

QSize HintLine::sizeHint() const { return {0, heightForWidth(width())}; }

// One line is the least height, whatever the wrapping needs.
QSize HintLine::minimumSizeHint() const { return {0, fontMetrics().lineSpacing()}; }

void HintLine::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect();
    const int step = fontMetrics().lineSpacing();
    QRect row(area.left(), area.top(), area.width(), step);
    const QStringList shown = lines(area.width());
    // Centred as one block, as a one-line label centres its line.
    row.translate(0, std::max(0, (area.height() - int(shown.size()) * step) / 2));
    for (const QString &line : shown) {
        style()->drawItemText(&p, row, int(Qt::AlignRight | Qt::AlignVCenter), palette(), isEnabled(), line,
                              foregroundRole());
        row.translate(0, step);
    }
}

} // namespace velmora::ui
