#pragma once
// Buttons and tick boxes whose label is laid out in the widget's own direction. Qt paints a
// button's text with a painter whose direction is "auto", which comes out left to right: in a
// right-to-left window a Hebrew label's closing full stop or bracket then lands at the wrong end,
// and a Latin word inside it moves. These give the painter the widget's direction first.
#include <QCheckBox>
#include <QPushButton>

namespace velmora::kit {

class RtlPushButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class RtlCheckBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace velmora::kit
