#pragma once
// What a window shows cut off, for the tests that take its picture: a picture alone passes whatever
// it shows, these say what is wrong with it. (The order of Latin fragments in Hebrew texts is the
// window-text walker's matter, shown_texts.h.)
//
// - clipped texts: a label or button of the window, as laid out now, narrower than its text
//   (a label that wraps: lower than its lines), or standing partly outside the window;
// - cut columns: a table or tree column that reaches beyond its view's edge while no scroll bar
//   reaches it, or is narrower than its header's text, or (a column sized to its contents or
//   fixed) narrower than a text of its shown rows;
// - faint links: a link of a label whose colour (the link's own, else the label's palette's)
//   stands against the window's background at less than 4.5 : 1, the contrast asked of text on
//   the web (the palette's dark blue on the near-black windows reads as nothing).
//
// - and what a word-wrapped label breaks where it cannot be read (shown_texts.h, broken_lines).
//
// Each finding reads "kind: where «text»". Only widgets shown now count; a widget inside a scroll
// area is judged against its own size, not against the part scrolled into view.
#include <QStringList>

class QColor;
class QWidget;

namespace velmora::test {

QStringList clipped_texts(QWidget *window);
QStringList cut_columns(QWidget *window);
QStringList faint_links(QWidget *window);
// The luminance contrast of two colours, 1 (alike) to 21 (black on white).
double contrast(const QColor &a, const QColor &b);
// All of the above.
QStringList look_faults(QWidget *window);

} // namespace velmora::test
