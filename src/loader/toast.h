#pragma once
// A small window that shows a short message at the top centre of the primary screen for a few
// seconds, while the search window is hidden. It never takes the focus and lets clicks through,
// so the DJ program in front keeps the keyboard and the mouse.
#include <QWidget>

class QLabel;
class QTimer;

namespace velmora::loader {

class Toast : public QWidget {
    Q_OBJECT
public:
    Toast();
    // Shows text for ms milliseconds, centred 30 pixels below the top of the primary screen's
    // available area; a new text replaces the old one and starts the time afresh.
    void show_text(const QString &text, int ms = 4500);

    QLabel *label;
    QTimer *timer;
};

// The frame the toast and the calibrator share: near-black box, bright text, a gold frame.
QString overlay_style(const char *padding, int font_px);
// Window flags and attributes of an overlay that never takes the focus or the mouse.
void make_overlay(QWidget *w);
// Moves w to the top centre of the primary screen's available area, 30 pixels below its top.
void place_top_centre(QWidget *w);

} // namespace velmora::loader
