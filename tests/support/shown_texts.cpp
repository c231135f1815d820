#include "shown_texts.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTextDocumentFragment>
#include <QTextEdit>

namespace velmora::test {

namespace {

bool hebrew(const QString &text) {
    for (QChar c : text)
        if (c.unicode() >= 0x05D0 && c.unicode() <= 0x05EA)
            return true;
    return false;
}

QString plain(const QString &text) {
    return Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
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
        add(out, w, "tooltip", w->toolTip());
        if (auto *l = qobject_cast<QLabel *>(w))
            add(out, w, "text", l->text());
        else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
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
        } else if (auto *e = qobject_cast<QLineEdit *>(w))
            add(out, w, "placeholder", e->placeholderText());
        else if (auto *e = qobject_cast<QTextEdit *>(w)) {
            add(out, w, "text", e->toPlainText());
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

QStringList loose_latin_in(QWidget *window) {
    QStringList out;
    for (const ShownText &t : shown_texts(window))
        for (const QString &f : loose_latin(t.text, t.rtl))
            out << t.where + QStringLiteral(": «") + f + QStringLiteral("» in «") + t.text.left(120) +
                       QStringLiteral("»");
    out.removeDuplicates();
    return out;
}

} // namespace velmora::test
