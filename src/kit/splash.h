#pragma once
// The start-up splash: the logo, animated, in the middle of the primary screen for a few
// seconds. It closes itself when its run is over, at once when a modal window becomes active,
// and on a click; closing deletes it.
//
// Every frame is a pure function of the splash time t (seconds since the clock started, 0
// before), so any frame can be drawn for any t.
#include <QElapsedTimer>
#include <QHash>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QPainter;

namespace velmora::kit {

inline constexpr double TOTAL = 4.3;      // seconds, full edition
inline constexpr double NAME_TOTAL = 5.0; // seconds, tester edition (the name is drawn)
inline constexpr double FADE = 0.5;       // seconds of fade-out at the end
inline constexpr double NAME_IN = 2.4;    // second at which the name starts to fade in

// The logo layers in paint order; file "l_" + name + ".svg".
inline const QStringList LAYERS = {"base", "mark", "band", "heart", "wave", "cups", "armbase", "arm", "top"};

struct Sparkle {
    double x, y, factor, start;
};
struct Note {
    double x, y, drift, start;
};
inline constexpr Sparkle STARS[] = {
    {168, 222, 1.1, 1.0}, {262, 300, 0.8, 1.25}, {330, 150, 0.9, 1.5}, {84, 330, 0.7, 1.7}};
inline constexpr Note NOTES[] = {{250, 200, 18, 1.3}, {160, 205, -22, 1.6}, {300, 250, 26, 1.9}};

using Keyframes = std::vector<std::pair<double, double>>;

double _ease_out(double x);
double _ease_in_out(double x);
double _clamp(double x);
// Value at x of keyframes with strictly increasing positions: the first value before the
// first position, the last beyond the last, linear in between.
double _keys(double x, const Keyframes &pts);
// The application name laid along the record's bottom arc, in window pixels for scale k.
QPainterPath _name_path(double k);

class Splash : public QWidget {
    Q_OBJECT
public:
    explicit Splash(int size = 340);

    void start();

    int size_;
    QHash<QString, QPixmap> layers;
    QPixmap star;
    QPixmap note;
    double total;
    std::optional<QPainterPath> name;
    QElapsedTimer clock;
    QTimer *timer;

    // Draws the frame of time t (the paint handler uses the clock's time).
    void paint_frame(QPainter &p, double t);
    // Seconds since the clock started; 0 before.
    double elapsed() const;

public slots:
    void _begin();
    void _tick();

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    void _rotated(QPainter &p, const QString &name, double deg, double cx, double cy);
    void _paint_name(QPainter &p, double t, double k);
};

// True while the splash exists and is visible.
bool splash_up(const QPointer<Splash> &sp);
// Builds and starts a splash; none (logged) when that fails.
QPointer<Splash> show_splash();

} // namespace velmora::kit
