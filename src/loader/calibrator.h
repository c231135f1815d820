#pragma once
// The calibrator: the DJ holds the pointer over deck A, deck B or the preparation list while a
// countdown from 5 runs at the top of the screen; at zero the pointer's position is stored as
// that place's calibrated drop point. A point off the DJ program's window is not saved: the DJ is
// told so and starts again.
#include <QWidget>

class QLabel;
class QTimer;

namespace velmora::core::settings {
class Settings;
}

namespace velmora::loader {

class Calibrator : public QWidget {
    Q_OBJECT
public:
    explicit Calibrator(core::settings::Settings *settings);
    // Begins a countdown for deck 0, 1 or PREP; a countdown under way starts again for this one.
    void start(int deck);

    core::settings::Settings *settings;
    QLabel *label;
    QTimer *timer;
    int deck = 0;
    int left = 0;

signals:
    // The countdown's end, in the DJ's words: the place was saved, or why it was not.
    void done(const QString &text);

private:
    void _render();
    void _tick();
};

} // namespace velmora::loader
