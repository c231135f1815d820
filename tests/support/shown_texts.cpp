#include "shown_texts.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <algorithm>
#include <optional>

namespace velmora::test {

namespace {

bool hebrew(const QString &text) {
    for (QChar c : text)
        if (c.unicode() >= 0x05D0 && c.unicode() <= 0x05EA)
            return true;
    return false;
}

// Qt orders the directions of a text one paragraph at a time, and the lines a paragraph breaks into
// ("<br>") are one paragraph to it: the paragraphs of a text document a line each, the lines
// inside one joined by U+2028.
QString document_text(const QTextDocument &doc) {
    QStringList paragraphs;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        paragraphs << b.text().replace(QChar::Nbsp, u' ');
    return paragraphs.join(u'\n');
}

QString plain(const QString &text) {
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument doc;
    doc.setHtml(text);
    return document_text(doc);
}

// A plain text that Qt draws in one piece (a label the DJ cannot select text in, a tooltip) is
// one paragraph whatever its lines.
QString one_paragraph(QString text) {
    if (!Qt::mightBeRichText(text))
        text.replace(u'\n', QChar::LineSeparator);
    return text;
}

bool latin_letter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool digit(QChar c) { return c >= u'0' && c <= u'9'; }
// Signs that take their direction from their neighbours and so move inside a Hebrew line.
bool moving_sign(QChar c) { return QStringView(u"+/\\~=@←→↑↓").contains(c); }
bool in_run(QChar c) {
    return latin_letter(c) || digit(c) || moving_sign(c) || QStringView(u" .,:;_-'#%&").contains(c);
}

bool loose(const QString &run) {
    if (std::none_of(run.begin(), run.end(), latin_letter))
        return false; // numbers, signs and arrows alone ("~100", "↑ / ↓") read in their order
    if (std::any_of(run.begin(), run.end(), moving_sign))
        return true;
    // A number beside a word ("1 MB", "0.01 GB").
    const QStringList words = run.split(u' ', Qt::SkipEmptyParts);
    bool number = false, word = false;
    for (const QString &w : words) {
        const bool all_digits =
            std::all_of(w.begin(), w.end(), [](QChar c) { return digit(c) || c == u'.' || c == u','; });
        (all_digits && std::any_of(w.begin(), w.end(), digit) ? number : word) = true;
    }
    return number && word;
}

void add(std::vector<ShownText> &out, const QWidget *w, const char *kind, const QString &text) {
    if (text.trimmed().isEmpty())
        return;
    const QString where = QString::fromLatin1(w->metaObject()->className()) +
                          (w->objectName().isEmpty() ? QString() : u'#' + w->objectName()) + u' ' +
                          QString::fromLatin1(kind);
    out.push_back({where, plain(text), w->layoutDirection() == Qt::RightToLeft});
}

void menu_texts(std::vector<ShownText> &out, QMenu *menu, QSet<QMenu *> &seen) {
    if (!menu || seen.contains(menu))
        return;
    seen.insert(menu);
    add(out, menu, "title", menu->title());
    for (QAction *a : menu->actions()) {
        if (a->isSeparator())
            continue;
        out.push_back(
            {QStringLiteral("QMenu row"), a->text().section(u'\t', 0, 0), menu->layoutDirection() == Qt::RightToLeft});
        if (!a->toolTip().isEmpty() && a->toolTip() != a->text())
            out.push_back(
                {QStringLiteral("QMenu row tooltip"), plain(a->toolTip()), menu->layoutDirection() == Qt::RightToLeft});
        menu_texts(out, a->menu(), seen);
    }
}

void model_texts(std::vector<ShownText> &out, const QWidget *w, const QAbstractItemModel *m,
                 const QModelIndex &parent) {
    for (int r = 0; r < m->rowCount(parent); ++r)
        for (int c = 0; c < m->columnCount(parent); ++c) {
            const QModelIndex i = m->index(r, c, parent);
            add(out, w, "item", m->data(i, Qt::DisplayRole).toString());
            add(out, w, "item tooltip", m->data(i, Qt::ToolTipRole).toString());
            if (c == 0 && m->hasChildren(i))
                model_texts(out, w, m, i);
        }
}

} // namespace

std::vector<ShownText> shown_texts(QWidget *window) {
    std::vector<ShownText> out;
    QSet<QMenu *> seen;
    QList<QWidget *> widgets{window};
    widgets += window->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        if (auto *menu = qobject_cast<QMenu *>(w)) {
            menu_texts(out, menu, seen);
            continue;
        }
        if (w->isWindow())
            add(out, w, "title", w->windowTitle());
        add(out, w, "tooltip", one_paragraph(w->toolTip()));
        if (auto *l = qobject_cast<QLabel *>(w)) {
            const bool drawn_whole =
                l->textFormat() != Qt::RichText &&
                !(l->textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard));
            add(out, w, "text", drawn_whole ? one_paragraph(l->text()) : l->text());
        } else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
            add(out, w, "text", b->text());
            if (auto *p = qobject_cast<QPushButton *>(w))
                menu_texts(out, p->menu(), seen);
        } else if (auto *g = qobject_cast<QGroupBox *>(w))
            add(out, w, "title", g->title());
        else if (auto *t = qobject_cast<QTabWidget *>(w)) {
            for (int i = 0; i < t->count(); ++i)
                add(out, w, "tab", t->tabText(i));
        } else if (auto *c = qobject_cast<QComboBox *>(w)) {
            for (int i = 0; i < c->count(); ++i)
                add(out, w, "item", c->itemText(i));
        } else if (auto *e = qobject_cast<QLineEdit *>(w)) {
            add(out, w, "placeholder", e->placeholderText());
            if (e->isReadOnly()) // what the window shows in it, not what the DJ types
                add(out, w, "text", e->text());
        } else if (auto *e = qobject_cast<QTextEdit *>(w)) {
            add(out, w, "text", document_text(*e->document()));
            add(out, w, "placeholder", e->placeholderText());
        } else if (auto *e = qobject_cast<QPlainTextEdit *>(w)) {
            add(out, w, "text", e->toPlainText());
            add(out, w, "placeholder", e->placeholderText());
        } else if (auto *v = qobject_cast<QAbstractItemView *>(w);
                   v && v->model() && !qobject_cast<QComboBox *>(w->parentWidget()))
            model_texts(out, w, v->model(), v->rootIndex());
        for (QAction *a : w->actions())
            menu_texts(out, a->menu(), seen);
    }
    return out;
}

QStringList loose_latin(const QString &text, bool rtl) {
    QStringList out;
    const auto lines = text.split(u'\n');
    for (const QString &line : lines) {
        if (!rtl && !hebrew(line))
            continue;
        int depth = 0;
        QString run;
        const auto close = [&] {
            const QString t = run.trimmed();
            qsizetype from = 0, to = t.size();
            while (from < to && QStringView(u".,:;-'").contains(t[from]))
                ++from;
            while (to > from && QStringView(u".,:;-' ").contains(t[to - 1]))
                --to;
            if (loose(t.mid(from, to - from)))
                out << t.mid(from, to - from);
            run.clear();
        };
        for (QChar c : line) {
            const char16_t u = c.unicode();
            if (u == 0x2066 || u == 0x2067 || u == 0x2068 || u == 0x202A || u == 0x202B || u == 0x202D || u == 0x202E) {
                close();
                ++depth;
            } else if (u == 0x2069 || u == 0x202C) {
                depth = std::max(0, depth - 1);
            } else if (depth == 0 && in_run(c)) {
                run += c;
            } else {
                close();
            }
        }
        close();
    }
    return out;
}

namespace {

bool mark(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x2066 && u <= 0x2069) || (u >= 0x202A && u <= 0x202E) || u == 0x200E || u == 0x200F || u == 0x061C;
}
bool opens_isolate(QChar c) { return c.unicode() >= 0x2066 && c.unicode() <= 0x2068; }
QString unmarked_piece(QString text) {
    text.removeIf(mark);
    return text;
}
bool blank(QChar c) { return c == u' ' || c == u'\t' || c.unicode() == 0x00A0 || c == QChar::LineSeparator; }

// One paragraph laid out as Qt lays it out for painting, and where each character lands.
class Laid {
public:
    // The lines a paragraph breaks into are laid out as one: the order inside each is the same.
    Laid(const QString &line, bool rtl)
        : m_layout(QString(line).replace(QChar::LineSeparator, u' '), QFont()), m_rtl(rtl || first_strong_rtl(line)) {
        QTextOption option;
        option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LayoutDirectionAuto);
        m_layout.setTextOption(option);
        m_layout.beginLayout();
        QTextLine l = m_layout.createLine();
        l.setLineWidth(1e6); // one line: only the order matters
        m_layout.endLayout();
    }
    // The left edge of the glyph of the character at i; none for a character that draws nothing.
    std::optional<double> x(qsizetype i) const {
        const QList<QGlyphRun> runs = m_layout.glyphRuns(int(i), 1);
        if (runs.isEmpty() || runs.first().positions().isEmpty())
            return std::nullopt;
        return runs.first().positions().first().x();
    }

    // The paragraph is laid out right to left.
    bool rtl() const { return m_rtl; }

private:
    // The direction of the first letter outside every isolate, as Qt takes a paragraph's direction.
    static bool first_strong_rtl(const QString &line) {
        int depth = 0;
        for (QChar c : line) {
            if (opens_isolate(c))
                ++depth;
            else if (c.unicode() == 0x2069 && depth > 0)
                --depth;
            else if (depth == 0 &&
                     (c.direction() == QChar::DirL || c.direction() == QChar::DirR || c.direction() == QChar::DirAL))
                return c.direction() != QChar::DirL;
        }
        return false;
    }

    QTextLayout m_layout;
    bool m_rtl;
};

// The nearest character before (step -1) or after (step 1) i that is seen: no space, no mark.
qsizetype seen_neighbour(const QString &line, qsizetype i, int step) {
    for (i += step; i >= 0 && i < line.size(); i += step)
        if (!blank(line[i]) && !mark(line[i]))
            return i;
    return -1;
}

bool word_char(QChar c) { return c.isLetterOrNumber(); }

// Arrows between two steps of which one at least is a Latin word ("File ← Export"): "←" must
// point at the step that follows it in the text, "→" too.
void backward_arrows(const QString &line, const Laid &laid, QStringList &out) {
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] != u'←' && line[i] != u'→')
            continue;
        const qsizetype before = seen_neighbour(line, i, -1), after = seen_neighbour(line, i, 1);
        if (before < 0 || after < 0 || !word_char(line[before]) || !word_char(line[after]) ||
            !(latin_letter(line[before]) || latin_letter(line[after])))
            continue;
        const auto xb = laid.x(before), xa = laid.x(after), xi = laid.x(i);
        if (!xb || !xa || !xi)
            continue;
        const bool left = line[i] == u'←';
        // The arrow points from the step before it to the step after it.
        const bool right_order = left ? (*xa < *xi && *xi < *xb) : (*xb < *xi && *xi < *xa);
        if (!right_order) {
            QString near = line.mid(std::max<qsizetype>(0, before - 20), after - before + 40);
            near.remove(QRegularExpression(QStringLiteral("[\u200E\u200F\u2066-\u2069\u202A-\u202E]")));
            out << QStringLiteral("the arrow points back: ") + near.trimmed();
        }
    }
}

// How deep in isolates and embeddings each place of a line lies: depth[i] before the character at
// i, depth[i + 1] after it.
std::vector<int> depths(const QString &line) {
    std::vector<int> depth(size_t(line.size()) + 1, 0);
    for (qsizetype i = 0, d = 0; i < line.size(); ++i) {
        if (opens_isolate(line[i]) ||
            (line[i].unicode() >= 0x202A && line[i].unicode() <= 0x202E && line[i].unicode() != 0x202C))
            ++d;
        else if ((line[i].unicode() == 0x2069 || line[i].unicode() == 0x202C) && d > 0)
            --d;
        depth[size_t(i) + 1] = int(d);
    }
    return depth;
}

// Latin pieces that a Hebrew sentence lists with commas ("מלא App title: DJ Velmora, Short name:
// velmora, …"): left loose, they and the commas between them are drawn as one left-to-right run,
// and a reader going from the right meets the last piece first, each comma on the wrong side of
// its piece. Each comma of the sentence (outside every isolate) between two Latin pieces must lie
// to the left of the piece before it and to the right of the piece after it.
void joined_pieces(const QString &line, const Laid &laid, QStringList &out) {
    if (!laid.rtl() || !hebrew(line))
        return;
    const std::vector<int> depth = depths(line);
    const auto latin = [](QChar c) { return latin_letter(c) || digit(c); };
    for (qsizetype i = 0; i < line.size(); ++i) {
        if ((line[i] != u',' && line[i] != u';') || depth[size_t(i)] != 0)
            continue;
        const qsizetype before = seen_neighbour(line, i, -1), after = seen_neighbour(line, i, 1);
        if (before < 0 || after < 0 || !latin(line[before]) || !latin(line[after]) ||
            !(latin_letter(line[before]) || latin_letter(line[after])))
            continue; // a number's thousands ("12,040") read in their order
        const auto xb = laid.x(before), xa = laid.x(after), xi = laid.x(i);
        if (xb && xa && xi && *xb < *xi && *xi < *xa) {
            out << QStringLiteral("Latin pieces listed in a Hebrew line read from their end: ") +
                       unmarked_piece(line.mid(std::max<qsizetype>(0, before - 20), after - before + 40)).trimmed();
        }
    }
}

// A Hebrew line of a right-to-left paragraph that ends in a Latin word and its full stop, before a
// line that starts with a number ("2. לחץ API development tools." over "3. מלא …"): the number
// takes the direction of the Latin word before it, and so does the stop, drawn on the word's right,
// between it and the Hebrew before it. The stop of a sentence (outside every isolate) after a
// Latin letter at the end of a line must lie to the left of that letter.
void stray_stops(const QString &line, const Laid &laid, QStringList &out) {
    if (!laid.rtl())
        return;
    const std::vector<int> depth = depths(line);
    qsizetype start = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == QChar::LineSeparator)
            start = i + 1;
        if (line[i] != u'.' || depth[size_t(i)] != 0)
            continue;
        qsizetype end = i + 1;
        while (end < line.size() && (mark(line[end]) || line[end] == u' '))
            ++end;
        const qsizetype before = seen_neighbour(line, i, -1);
        if ((end < line.size() && line[end] != QChar::LineSeparator) || before < 0 || !latin_letter(line[before]))
            continue;
        if (!hebrew(line.mid(start, end - start)))
            continue;
        const auto xb = laid.x(before), xi = laid.x(i);
        if (xb && xi && *xi > *xb) {
            const qsizetype from = std::max(start, before - 30);
            out << QStringLiteral("the full stop stands between a Latin word and the Hebrew before it: ") +
                       unmarked_piece(line.mid(from, i + 1 - from)).trimmed();
        }
    }
}

// Paths ("/home/dj/Music", "~/Music") must be drawn from left to right, folder after folder, with
// every name between its two slashes.
void scrambled_paths(const QString &line, const Laid &laid, QStringList &out) {
    const std::vector<int> depth = depths(line);
    for (qsizetype i = 0; i < line.size(); ++i) {
        const qsizetype slash = line[i] == u'~' && i + 1 < line.size() && line[i + 1] == u'/' ? i + 1 : i;
        if (line[slash] != u'/' || slash + 1 >= line.size() || blank(line[slash + 1]) || line[slash + 1] == u'/')
            continue;
        if (i > 0 && !blank(line[i - 1]) && !mark(line[i - 1]) && !QStringView(u"(\"'«:").contains(line[i - 1]))
            continue;
        // The path runs to the end of the line or of the isolate it starts in.
        const int level = depth[size_t(i)];
        qsizetype end = i;
        while (end < line.size() && line[end] != QChar::LineSeparator && depth[size_t(end) + 1] >= level)
            ++end;
        while (end > i &&
               (blank(line[end - 1]) || mark(line[end - 1]) || QStringView(u".,:;)\"'»").contains(line[end - 1])))
            --end;
        std::vector<double> slashes;
        std::vector<std::vector<double>> names(1);
        for (qsizetype k = i; k < end; ++k) {
            if (mark(line[k]) || blank(line[k]))
                continue;
            const auto x = laid.x(k);
            if (!x)
                continue;
            if (line[k] == u'/') {
                slashes.push_back(*x);
                names.emplace_back();
            } else {
                names.back().push_back(*x);
            }
        }
        bool ordered = std::is_sorted(slashes.begin(), slashes.end()) &&
                       std::adjacent_find(slashes.begin(), slashes.end()) == slashes.end();
        for (size_t n = 0; ordered && n < names.size(); ++n)
            for (double x : names[n])
                if ((n > 0 && x < slashes[n - 1]) || (n < slashes.size() && x > slashes[n]))
                    ordered = false;
        if (!ordered) {
            QString path = line.mid(i, end - i);
            path.remove(QRegularExpression(QStringLiteral("[\u200E\u200F\u2066-\u2069\u202A-\u202E]")));
            out << QStringLiteral("the path is drawn out of order: ") + path;
        }
        i = end;
    }
}

} // namespace

QStringList reading_order(const QString &text, bool rtl, const QStringList &parts) {
    const Laid laid(text, rtl);
    std::vector<std::pair<double, QString>> placed;
    for (const QString &part : parts) {
        const qsizetype at = text.indexOf(part);
        if (at < 0 || part.isEmpty())
            continue;
        std::optional<double> low, high;
        for (qsizetype i = at; i < at + part.size(); ++i) {
            if (blank(text[i]) || mark(text[i]))
                continue;
            if (const auto x = laid.x(i)) {
                low = std::min(low.value_or(*x), *x);
                high = std::max(high.value_or(*x), *x);
            }
        }
        if (low)
            placed.emplace_back((*low + *high) / 2, part);
    }
    std::stable_sort(placed.begin(), placed.end(),
                     [rtl](const auto &a, const auto &b) { return rtl ? a.first > b.first : a.first < b.first; });
    QStringList out;
    for (const auto &[x, part] : placed)
        out << part;
    return out;
}

namespace {

// The paragraphs of a text as Qt orders their directions.
QStringList paragraphs(const QString &text) {
    static const QRegularExpression PARAGRAPHS(QStringLiteral("[\n\u2029]"));
    return text.split(PARAGRAPHS);
}

} // namespace

QStringList misread(const QString &text, bool rtl) {
    QStringList out;
    for (const QString &line : paragraphs(text)) {
        if (!line.contains(u'/') && !line.contains(u'←') && !line.contains(u'→') && !line.contains(u',') &&
            !line.contains(u';') && !line.contains(u'.'))
            continue;
        const Laid laid(line, rtl);
        backward_arrows(line, laid, out);
        scrambled_paths(line, laid, out);
        joined_pieces(line, laid, out);
        stray_stops(line, laid, out);
    }
    return out;
}

QString drawn_line(const QString &text, bool rtl, const QString &line) {
    for (const QString &paragraph : paragraphs(plain(text))) {
        const QStringList lines = paragraph.split(QChar::LineSeparator);
        qsizetype from = 0;
        for (const QString &l : lines) {
            if (unmarked_piece(l).replace(QChar::Nbsp, u' ').contains(line)) {
                const Laid laid(paragraph, rtl);
                std::vector<std::pair<double, QChar>> placed;
                for (qsizetype i = from; i < from + l.size(); ++i)
                    if (const auto x = laid.x(i); x && !mark(paragraph[i]))
                        placed.emplace_back(*x, paragraph[i] == QChar::Nbsp ? QChar(u' ') : paragraph[i]);
                std::stable_sort(placed.begin(), placed.end(),
                                 [](const auto &a, const auto &b) { return a.first < b.first; });
                QString out;
                for (const auto &[x, c] : placed)
                    out += c;
                return out;
            }
            from += l.size() + 1;
        }
    }
    return {};
}

QStringList broken_lines(QWidget *window) {
    QStringList out;
    const QString name = QStringLiteral("DJ Velmora");
    for (QLabel *l : window->findChildren<QLabel *>()) {
        if (!l->isVisible() || !l->wordWrap() || l->text().isEmpty())
            continue;
        QTextDocument doc;
        doc.setDefaultFont(l->font());
        doc.setDocumentMargin(0);
        QTextOption option = doc.defaultTextOption();
        option.setTextDirection(l->layoutDirection());
        option.setWrapMode(QTextOption::WordWrap);
        doc.setDefaultTextOption(option);
        const bool rich =
            l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
        if (rich)
            doc.setHtml(l->text());
        else
            doc.setPlainText(l->text());
        const int width = l->contentsRect().width() - 2 * l->margin() - std::max(0, l->indent());
        doc.setTextWidth(width);
        (void)doc.size(); // lays the document out
        const QString where = QString::fromLatin1(l->metaObject()->className()) +
                              (l->objectName().isEmpty() ? QString() : u'#' + l->objectName());
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            const QTextLayout *laid = b.layout();
            const QString text = b.text();
            // Where each line after the first starts, in the block's text.
            std::vector<int> starts;
            for (int i = 1; i < laid->lineCount(); ++i)
                starts.push_back(laid->lineAt(i).textStart());
            const auto broken = [&](qsizetype from, qsizetype to) {
                return std::any_of(starts.begin(), starts.end(), [&](int s) { return from < s && s < to; });
            };
            for (qsizetype at = text.indexOf(name); at >= 0; at = text.indexOf(name, at + 1))
                if (broken(at, at + name.size()))
                    out << where + QStringLiteral(": the name breaks over two lines in «") + text.left(120) +
                               QStringLiteral("»");
            const QFontMetricsF metrics(l->font());
            for (qsizetype open = 0; open < text.size(); ++open) {
                if (!opens_isolate(text[open]))
                    continue;
                qsizetype close = open + 1;
                for (int depth = 1; close < text.size(); ++close) {
                    if (opens_isolate(text[close]))
                        ++depth;
                    else if (text[close].unicode() == 0x2069 && --depth == 0)
                        break;
                }
                const QString piece = text.mid(open + 1, close - open - 1);
                if (broken(open + 1, close) && metrics.horizontalAdvance(piece) <= width)
                    out << where + QStringLiteral(": «") + unmarked_piece(piece) +
                               QStringLiteral("» breaks over two lines though it fits on one");
                open = close;
            }
        }
    }
    return out;
}

QStringList loose_latin_in(QWidget *window) {
    QStringList out;
    for (const ShownText &t : shown_texts(window)) {
        for (const QString &f : loose_latin(t.text, t.rtl))
            out << t.where + QStringLiteral(": «") + f + QStringLiteral("» in «") + t.text.left(120) +
                       QStringLiteral("»");
        for (const QString &m : misread(t.text, t.rtl))
            out << t.where + QStringLiteral(": ") + m;
    }
    out.removeDuplicates();
    return out;
}

} // namespace velmora::test
