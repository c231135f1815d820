/*
 * Gives windows one look in two layers: a style sheet matched by widget class and object name, and
 * a palette in the same colours. card() and button() set the object names that the sheet's
 * "#card", "#cardTitle", "#cardText", "#primary" and "#danger" rules match, so a name changed on
 * one side must change on the other. Both return widgets without a parent, which the caller has to
 * place in a layout or delete. Toggle paints itself straight from the palette constants.
 */
#include "kit/settings_look.h"

#include "core/guard.h"
#include "kit/palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVBoxLayout>

namespace velmora::kit {

// The sheet is put together on the first call and kept in a static, so the colour strings it joins
// are read then and not while globals are still being constructed. A rule with an object name is
// more specific than the rule for its class, so "QLabel#title" wins over "QLabel" for the same
// property.
const QString &STYLE() {
    static const QString sheet = [] {
        const QStringList rules = {
            "QDialog { background: " + BG + "; }",
            "QWidget#page, QScrollArea, QScrollArea > QWidget > QWidget { background: " + BG + "; }",
            "QLabel { color: " + TEXT + "; font-size: 13px; }",
            "QLabel#title { color: " + BRIGHT + "; font-size: 22px; font-weight: 600; }",
            "QLabel#subtitle { color: " + CHAMP + "; font-size: 13px; }",
            "QLabel#cardTitle { color: " + BRIGHT + "; font-size: 14px; font-weight: 600; }",
            "QLabel#cardText { color: " + CHAMP + "; font-size: 12px; }",
            "QLabel#status { color: " + ACCENT + "; font-size: 12px; }",
            "QLabel#brand { color: " + ACCENT + "; font-size: 17px; font-weight: 600; letter-spacing: 1px; }",
            "QLabel#version { color: " + CHAMP + "; font-size: 13px; }",
            "QFrame#card { background: " + CARD + "; border: 1px solid " + LINE + "; border-radius: 12px; }",
            "QFrame#card:hover { border-color: " + GOLD_LINE + "; }",
            "QListWidget { background: #0E0D0C; border: none; border-left: 1px solid " + GOLD_LINE +
                "; color: " + CHAMP + "; font-size: 14px; outline: 0; padding: 8px 6px; }",
            "QListWidget::item { padding: 11px 12px; border-radius: 9px; margin: 2px 0; }",
            "QListWidget::item:hover { background: " + FIELD + "; color: " + TEXT + "; }",
            "QListWidget::item:selected { background: " + GOLD_SEL + "; color: #14110A; font-weight: 600; }",
            "QPushButton { background: " + FIELD + "; color: " + TEXT + "; border: 1px solid " + LINE +
                "; border-radius: 9px; padding: 7px 14px; font-size: 13px; }",
            "QPushButton:hover { border-color: " + ACCENT + "; color: " + BRIGHT + "; }",
            "QPushButton:disabled { color: " + MUTED + "; border-color: " + LINE + "; }",
            "QPushButton#primary { background: " + GOLD_SEL + "; color: #14110A; border: none; font-weight: 600; }",
            "QPushButton#danger { color: #E8907A; }",
            "QPushButton#danger:hover { border-color: #E8907A; }",
            "QRadioButton { color: " + TEXT + "; font-size: 13px; spacing: 8px; padding: 3px 0; }",
            "QRadioButton::indicator { width: 14px; height: 14px; border-radius: 8px; border: 2px solid " + GOLD_LINE +
                "; }",
            "QRadioButton::indicator:checked { background: " + ACCENT + "; border-color: " + ACCENT + "; }",
            "QLineEdit { background: " + FIELD + "; color: " + TEXT + "; border: 1px solid " + LINE +
                "; border-radius: 8px; padding: 6px 10px; font-size: 13px; }",
            "QLineEdit:focus { border-color: " + ACCENT + "; }",
            "QComboBox { background: " + FIELD + "; color: " + TEXT + "; border: 1px solid " + LINE +
                "; border-radius: 8px; padding: 5px 10px; font-size: 12px; min-width: 150px; }",
            "QComboBox QAbstractItemView { background: " + FIELD + "; color: " + TEXT +
                "; selection-background-color: " + ACCENT + "; selection-color: #14110A; }",
            "QScrollBar:vertical { background: transparent; width: 8px; }",
            "QScrollBar::handle:vertical { background: #4A4030; border-radius: 4px; min-height: 30px; }",
            "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }",
        };
        return QLatin1Char('\n') + rules.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }();
    return sheet;
}

void dark_window(QWidget *window) {
    window->setStyleSheet(STYLE());
    // Starting from the window's own palette keeps the roles not listed below. setColor without a
    // colour group sets active, inactive and disabled alike, so disabled text that relies on the
    // palette is not dimmed.
    QPalette p = window->palette();
    // The first entry spells out std::pair because the element type is deduced from it; the bare
    // braces after it convert to that type.
    for (const auto &[role, colour] : {std::pair{QPalette::Window, BG},
                                       {QPalette::WindowText, TEXT},
                                       {QPalette::Base, FIELD},
                                       {QPalette::AlternateBase, CARD},
                                       {QPalette::Text, TEXT},
                                       {QPalette::Button, FIELD},
                                       {QPalette::ButtonText, TEXT},
                                       {QPalette::ToolTipBase, FIELD},
                                       {QPalette::ToolTipText, TEXT},
                                       {QPalette::BrightText, BRIGHT}})
        p.setColor(role, QColor(colour));
    window->setPalette(p);
}

Toggle::Toggle(bool checked, QWidget *parent) : QAbstractButton(parent) {
    // Has to come before setChecked(), which does nothing on a button that is not checkable.
    setCheckable(true);
    setChecked(checked);
    setCursor(Qt::PointingHandCursor);
}

QSize Toggle::sizeHint() const { return {46, 26}; }

void Toggle::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of one pixel leaves room for the 1.2 pixel outline, half of which falls outside
    // the rectangle; without it the widget's edge would cut the outline.
    const QRectF r(1, 1, width() - 2, height() - 2);
    const bool on = isChecked();
    p.setPen(QPen(QColor(on ? ACCENT : GOLD_LINE), 1.2));
    p.setBrush(QColor(on ? QStringLiteral("#5A4416") : FIELD));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    const double d = r.height() - 6;
    // The knob keeps 3 pixels from the track on every side. At the hinted 46 by 26 the track is 44
    // by 24, the knob 18 wide, and x goes from 4 (off) to 45 - 18 - 3 = 24 (on). On is at the
    // right in either layout direction.
    const double x = on ? r.right() - d - 3 : r.left() + 3;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(on ? QStringLiteral("#FFE9A8") : CHAMP));
    p.drawEllipse(QRectF(x, r.top() + 3, d, d));
}

QFrame *card(const QString &title, const QString &text, std::initializer_list<QWidget *> controls, bool vertical) {
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("card"));
    // The cast gives both branches a common type; QVBoxLayout and QHBoxLayout pointers have none
    // by themselves.
    QBoxLayout *main = vertical ? static_cast<QBoxLayout *>(new QVBoxLayout(frame)) : new QHBoxLayout(frame);
    main->setContentsMargins(16, 13, 16, 13);
    main->setSpacing(10);
    auto *column = new QVBoxLayout;
    column->setSpacing(3);
    // U+200F, the right-to-left mark, is the first strong character of the text, so the paragraph
    // runs right to left even when the title begins with a Latin word.
    auto *head = new QLabel(QChar(0x200F) + title);
    head->setObjectName(QStringLiteral("cardTitle"));
    head->setWordWrap(true);
    column->addWidget(head);
    if (!text.isEmpty()) {
        // Laid out as a text document: a plain label places the wrapped lines of a right-to-left
        // sentence holding a Latin word by the width with the space at the break, and a full line
        // reaches past the label's left edge.
        auto *line = new QLabel;
        line->setTextFormat(Qt::RichText);
        // Rich text mode reads markup, so plain text is escaped first: "A & B" goes in as "A &amp;
        // B" and shows as written. Text that already looks like markup goes in unescaped and keeps
        // its tags. A line break in plain text folds into a space.
        line->setText(QChar(0x200F) + (Qt::mightBeRichText(text) ? text : text.toHtmlEscaped()));
        line->setObjectName(QStringLiteral("cardText"));
        line->setWordWrap(true);
        column->addWidget(line);
    }
    main->addLayout(column, 1);
    if (controls.size() > 0) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        bool wide = false;
        for (QWidget *w : controls) {
            // True for a bare QWidget, the usual holder for a group of controls, and false for a
            // Toggle. A button made by button() is not plain either: LabelButton has no Q_OBJECT,
            // so it reports QPushButton's meta object. Plain widgets get stretch 1 and take the
            // free width; the others keep their own size.
            const bool plain = w->metaObject() == &QWidget::staticMetaObject;
            wide = wide || plain;
            row->addWidget(w, plain ? 1 : 0);
        }
        // Under the text the row is as wide as the card, so without a spacer the controls would
        // spread over it. With a plain widget in the row, that widget takes the space instead.
        if (vertical && !wide)
            row->addStretch(1);
        // The labels and controls get the frame as their parent when their layout is added to
        // main, which already belongs to the frame.
        main->addLayout(row, 0);
    }
    return frame;
}

namespace {

// The style (and the style sheet) paints a button's label as a paragraph of the painter's
// direction, left to right unless told: a Hebrew label ending in a Latin word ("התאם ל־Traktor")
// would come out with the word in front. This button hands its painter its own direction.
class LabelButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent *) override {
        QStylePainter p(this);
        // Must be set before drawControl, which paints the label with the painter's direction. It
        // is read at each paint, so a later change of the button's direction counts too.
        p.setLayoutDirection(layoutDirection());
        QStyleOptionButton option;
        initStyleOption(&option);
        p.drawControl(QStyle::CE_PushButton, option);
    }
};

} // namespace

QPushButton *button(const QString &text, std::function<void()> fn, const QString &kind) {
    QString label = text;
    // Drops every trailing U+2026, so two in a row both go; three separate full stops stay.
    while (label.endsWith(QChar(0x2026)))
        label.chop(1);
    auto *b = new LabelButton(QChar(0x200F) + label);
    b->setCursor(Qt::PointingHandCursor);
    if (!kind.isEmpty())
        b->setObjectName(kind);
    // With the button as context the connection ends when the button is deleted. The lambda owns
    // fn until then, so whatever fn refers to must live as long as the button.
    QObject::connect(b, &QPushButton::clicked, b, [fn = std::move(fn)] { core::guard::call(fn); });
    return b;
}

} // namespace velmora::kit
