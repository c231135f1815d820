#pragma once
// What a window shows a DJ in words, and the Latin fragments in it that a right-to-left line
// scrambles.
//
// A Latin fragment that carries signs or a number with its unit ("Shift+←", "/home/dj/Music",
// "1 MB", "0.01 GB") takes its order from the Hebrew around it, or from the right-to-left widget
// it stands in, unless it sits inside an isolate (U+2066 … U+2069). Plain words ("Traktor",
// "Add selected tracks") and plain numbers ("30", "127.0.0.1") read right as they are. An isolate
// is not always enough: steps joined by arrows and paths with right-to-left folder names are read
// as Qt draws them (misread).
#include <QString>
#include <QStringList>

#include <vector>

class QMenu;
class QWidget;

namespace velmora::test {

struct ShownText {
    QString where; // the widget's class and object name, and the kind of text
    QString text;  // as plain text, one paragraph a line; the lines Qt lays out as one paragraph
                   // (a "<br>", the lines of a plain label) joined by U+2028
    bool rtl;      // shown in a right-to-left widget
};

// Every text of the window and its children: the title, labels, buttons, group and tab titles,
// items of lists, trees, tables and combo boxes, placeholders, text browsers, tooltips, and the
// rows of every menu reachable from its actions and buttons (submenus too).
std::vector<ShownText> shown_texts(QWidget *window);

// The fragments of text that read out of order: outside every isolate, in a text that is shown
// right to left or holds Hebrew.
QStringList loose_latin(const QString &text, bool rtl);

// What a text shows out of order once Qt lays out each of its paragraphs (right to left when rtl,
// else in the direction of its first letter), the lines of a paragraph in one piece: an arrow
// between two steps, one at least a Latin word, that points back at the step before it
// ("Preferences ← Keyboard" drawn left to right inside a Hebrew line), a path whose folders are
// not drawn left to right, each between its slashes (a Hebrew folder followed by a date takes the
// date to its left), and Latin pieces that a right-to-left Hebrew line lists with commas drawn as
// one left-to-right run ("App title: DJ Velmora, Short name: velmora", met from its end by a reader
// coming from the right), and the full stop of a Hebrew line that ends in a Latin word drawn on the
// word's right, between it and the Hebrew before it (before a line that starts with a number). One
// description each.
QStringList misread(const QString &text, bool rtl);

// The parts of a text (each the first place it holds them) in the order a reader meets them once Qt
// lays the text out as one paragraph, right to left when rtl (else in the direction of its first
// letter): from the right in a right-to-left paragraph, from the left otherwise, each part by the
// middle of what it draws. A part the text does not hold is left out.
QStringList reading_order(const QString &text, bool rtl, const QStringList &parts);

// The characters of one line of a text as Qt draws them, from the left, without the direction
// marks (a no-break space as a space): the first line that holds `line` (marks aside) among the
// text's paragraphs (rich text read as shown_texts() reads it), laid out with the rest of its
// paragraph right to left when rtl, else in the direction of its first letter. Empty when no line
// holds it.
QString drawn_line(const QString &text, bool rtl, const QString &line);

// What the window's word-wrapped labels break where a DJ cannot read it, each laid out as Qt lays it
// out at the label's width: the program's name over two lines ("DJ" at the end of one, "Velmora"
// at the start of the next), or a left-to-right piece (an isolate) that fits on one line split
// over two (a bracket's "(Ctrl / Alt /" with "Shift / Super)" a line below: its slash and bracket
// land at the wrong ends). "where: description" each.
QStringList broken_lines(QWidget *window);

// "where: «fragment» in «text»" for every loose fragment of every text the window shows, and
// "where: description" for everything misread() finds in them.
QStringList loose_latin_in(QWidget *window);

} // namespace velmora::test
