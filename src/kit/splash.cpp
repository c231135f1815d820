/*
 * Plays a start-up animation from pixmaps that are rendered once, in the constructor. Positions
 * are given on a 512 unit square and multiplied by k, the window size divided by 512. start()
 * shows the still first frame and queues _begin(), which starts the clock and the timer; each
 * _tick() then sets the window's opacity and asks for a repaint, and paintEvent() draws the frame
 * for the clock's time. Since closing deletes the widget, code outside it holds it through a
 * QPointer.
 */
#include "kit/splash.h"

#include "kit/brand.h"
#include "kit/editionflags.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QLoggingCategory>
#include <QPainter>
#include <QScreen>
#include <QTransform>

#include <cmath>
#include <exception>
#include <numbers>

Q_DECLARE_LOGGING_CATEGORY(lcBrand)

namespace velmora::kit {

// Fast at first, then slowing: 0.5 gives 0.875. Like _ease_in_out() it expects 0 to 1, so callers
// clamp first.
double _ease_out(double x) { return 1 - std::pow(1 - x, 3); }

double _ease_in_out(double x) { return x < 0.5 ? 4 * x * x * x : 1 - std::pow(2 - 2 * x, 3) / 2; }

double _clamp(double x) { return x < 0 ? 0.0 : (x > 1 ? 1.0 : x); }

// Uses the first segment whose right end is not before x. With the points (0, 1) and (0.12, 1.13),
// x = 0.06 gives 1.065. Two equal positions could divide by zero, hence the strictly increasing
// order; an empty list gives 0.
double _keys(double x, const Keyframes &pts) {
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        const auto [a, va] = pts[i];
        const auto [b, vb] = pts[i + 1];
        if (x <= b)
            return va + (vb - va) * _clamp((x - a) / (b - a));
    }
    return pts.empty() ? 0.0 : pts.back().second;
}

QPainterPath _name_path(double k) {
    install_font_fallbacks();
    QFont font(QStringLiteral("Segoe UI Light"));
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QFont::Normal);
    font.setPixelSize(std::max(8, int(std::nearbyint(29 * k))));
    font.setLetterSpacing(QFont::AbsoluteSpacing, 3.2 * k);
    const QFontMetricsF fm(font);
    const double r = 167 * k, cx = 206 * k, cy = 256 * k;
    double sum = 0;
    for (const QChar ch : APP_NAME)
        sum += fm.horizontalAdvance(ch) + 3.2 * k;
    // Angles grow clockwise because y points down, so pi/2 is the lowest point of the circle. An
    // arc of length sum covers sum / r radians; starting half of that past pi/2, on the left, and
    // counting down centres the name and makes it read left to right.
    double a = std::numbers::pi / 2 + (sum / r) / 2;
    QPainterPath out;
    for (const QChar ch : APP_NAME) {
        const double adv = fm.horizontalAdvance(ch);
        const double w = adv + 3.2 * k;
        const double mid = a - w / 2 / r;
        QPainterPath glyph;
        // Each letter is centred on its own origin, so the transform below turns it about the
        // middle of its baseline. At the lowest point the rotation is 90 - 90 = 0 and the letter
        // stands upright.
        glyph.addText(-adv / 2, 0, font, QString(ch));
        QTransform tr;
        tr.translate(cx + r * std::cos(mid), cy + r * std::sin(mid));
        tr.rotate(mid * 180 / std::numbers::pi - 90);
        out.addPath(tr.map(glyph));
        a -= w / r;
    }
    return out;
}

Splash::Splash(int size)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), size_(size) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_MacAlwaysShowToolWindow);
    // The splash must be created with new and must not be used after close() unless a QPointer
    // still holds it.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(size, size);
    double dpr = 1.0;
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        dpr = screen->devicePixelRatio();
        const QPoint c = screen->availableGeometry().center();
        move(c.x() - size / 2, c.y() - size / 2);
    }
    for (const QString &layer : LAYERS)
        layers.insert(layer, kit::render(QStringLiteral("l_%1.svg").arg(layer), size, size, dpr));
    const double k = size / 512.0;
    star = kit::render(QStringLiteral("l_star.svg"), 20 * k, 20 * k, dpr);
    note = kit::render(QStringLiteral("l_note.svg"), 32 * k, 36 * k, dpr);
    // In the other edition name stays empty and paint_frame() skips it. The path is built with the
    // same k that paint_frame() uses, so the two must stay in step.
    if (edition_tester()) {
        total = NAME_TOTAL;
        name = _name_path(k);
    } else {
        total = TOTAL;
    }
    timer = new QTimer(this);
    timer->setInterval(16);
    connect(timer, &QTimer::timeout, this, &Splash::_tick);
}

void Splash::start() {
    // Showing the window and processing events can run other handlers. If one of them deletes the
    // splash, self becomes null and no member is touched afterwards.
    QPointer<Splash> self(this);
    raise();
    show();
    if (!self)
        return;
    // Paints at once, with the clock not yet started, so frame 0 is up even if the caller then
    // blocks for a while. Clicks wait in the queue meanwhile.
    repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (!self)
        return;
    // The clock starts when the event loop next runs, so work done before that does not use up the
    // animation.
    QTimer::singleShot(0, this, &Splash::_begin);
}

void Splash::_begin() {
    clock.start();
    timer->start();
}

double Splash::elapsed() const { return clock.isValid() ? clock.elapsed() / 1000.0 : 0.0; }

void Splash::_tick() {
    const double t = clock.elapsed() / 1000.0;
    if (t >= total || QApplication::activeModalWidget()) {
        timer->stop();
        close();
        return;
    }
    // Opaque until FADE seconds before the end: with a total of 4.3 the fade starts at 3.8, and at
    // 4.05 the opacity is 0.5.
    setWindowOpacity(1 - _clamp((t - (total - FADE)) / FADE));
    update();
}

void Splash::mousePressEvent(QMouseEvent *) { close(); }

void Splash::_rotated(QPainter &p, const QString &layer, double deg, double cx, double cy) {
    const double k = size_ / 512.0;
    p.save();
    // Painter transforms act on the drawing last to first: the pivot moves to the origin, the
    // layer turns, then the pivot moves back. cx and cy are in 512 units.
    p.translate(cx * k, cy * k);
    p.rotate(deg);
    p.translate(-cx * k, -cy * k);
    p.drawPixmap(0, 0, layers.value(layer));
    p.restore();
}

void Splash::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paint_frame(p, elapsed());
}

void Splash::paint_frame(QPainter &p, double t) {
    const double k = size_ / 512.0;
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    p.drawPixmap(0, 0, layers.value(QStringLiteral("base")));
    // Two full turns from 0.5 to 3.7 seconds, so the layer ends as it began.
    _rotated(p, QStringLiteral("mark"), 720 * _ease_in_out(_clamp((t - 0.5) / 3.2)), 206, 256);
    p.drawPixmap(0, 0, layers.value(QStringLiteral("band")));

    const double b = _clamp((t - 1.0) / 1.4);
    // Two beats, the second weaker: the peaks fall at about 1.17 and 1.50 seconds, and from 1.7 on
    // the scale stays 1.
    const double s = _keys(b, {{0, 1}, {0.12, 1.13}, {0.24, 1}, {0.36, 1.08}, {0.5, 1}, {1, 1}});
    p.save();
    p.translate(206 * k, 272 * k);
    p.scale(s, s);
    p.translate(-206 * k, -272 * k);
    p.drawPixmap(0, 0, layers.value(QStringLiteral("heart")));
    const double w = _ease_out(_clamp((t - 0.7) / 0.6));
    if (w > 0) {
        // The wave is uncovered from left to right between 0.7 and 1.3 seconds. It is drawn inside
        // the heart's transform and beats with it; the restore() below also removes the clip,
        // which would otherwise cut the later layers.
        p.setClipRect(QRectF(136 * k, 0, 140 * k * w, size_));
        p.drawPixmap(0, 0, layers.value(QStringLiteral("wave")));
    }
    p.restore();

    p.drawPixmap(0, 0, layers.value(QStringLiteral("cups")));
    p.drawPixmap(0, 0, layers.value(QStringLiteral("armbase")));
    _rotated(p, QStringLiteral("arm"), -55 * (1 - _ease_out(_clamp(t / 0.7))), 430, 110);
    p.drawPixmap(0, 0, layers.value(QStringLiteral("top")));

    for (const Sparkle &st : STARS) {
        // A sparkle grows, overshoots and then stays, at 0.8 of its factor and 0.9 opacity,
        // because u remains 1.
        const double u = _clamp((t - st.start) / 1.2);
        if (u <= 0)
            continue;
        const double sc = _keys(u, {{0, 0}, {0.4, 1.3}, {1, 0.8}}) * st.factor;
        p.save();
        p.setOpacity(_keys(u, {{0, 0}, {0.4, 1}, {1, 0.9}}));
        p.translate(st.x * k, st.y * k);
        p.rotate(90 * u);
        p.scale(sc, sc);
        p.drawPixmap(QPointF(-10 * k, -10 * k), star);
        p.restore();
    }
    for (const Note &n : NOTES) {
        // A note lives 1.8 seconds. The first one drifts from left edge 238 to 256 while its top
        // rises from 170 to 100.
        const double u = _clamp((t - n.start) / 1.8);
        if (u <= 0 || u >= 1)
            continue;
        const double e = _ease_out(u);
        p.save();
        p.setOpacity(_keys(u, {{0, 0}, {0.2, 1}, {1, 0}}));
        p.drawPixmap(QPointF((n.x - 12 + n.drift * e) * k, (n.y - 30 - 70 * e) * k), note);
        p.restore();
    }
    if (name)
        _paint_name(p, t, k);
}

void Splash::_paint_name(QPainter &p, double t, double k) {
    const double a = _ease_out(_clamp((t - NAME_IN) / 0.9));
    if (a <= 0)
        return;
    const QRectF R = name->boundingRect();
    QLinearGradient gold(R.topLeft(), R.bottomRight());
    gold.setColorAt(0, QColor(QStringLiteral("#D4A537")));
    gold.setColorAt(0.5, QColor(QStringLiteral("#FFE9A8")));
    gold.setColorAt(1, QColor(QStringLiteral("#E8B84A")));
    p.save();
    p.setOpacity(a);
    p.setPen(Qt::NoPen);
    p.setBrush(gold);
    p.translate(0, 6 * k * (1 - a));
    p.fillPath(*name, gold);
    const double g = _clamp((t - NAME_IN - 0.5) / 0.9);
    if (g > 0 && g < 1) {
        // The gleam's centre runs from 40 units left of the name to 40 right of it, and the band
        // reaches 30 to each side, so it enters and leaves unseen. Filling the path keeps it
        // within the letters.
        const double x = R.left() - 40 * k + (R.width() + 80 * k) * g;
        QLinearGradient gleam(QPointF(x - 30 * k, 0), QPointF(x + 30 * k, 0));
        gleam.setColorAt(0, QColor(255, 244, 214, 0));
        gleam.setColorAt(0.5, QColor(255, 250, 235, 230));
        gleam.setColorAt(1, QColor(255, 244, 214, 0));
        gleam.setSpread(QGradient::PadSpread);
        p.fillPath(*name, gleam);
    }
    p.restore();
}

// Both tests are needed: close() hides the window at once, while the deletion follows later.
bool splash_up(const QPointer<Splash> &sp) { return !sp.isNull() && sp->isVisible(); }

QPointer<Splash> show_splash() {
    QPointer<Splash> sp;
    try {
        sp = new Splash();
        sp->start();
        return sp;
    } catch (const std::exception &e) {
        qCCritical(lcBrand, "splash failed: %s", e.what());
    } catch (...) {
        qCCritical(lcBrand, "splash failed: unknown error");
    }
    // Set when start() threw; if the constructor threw, sp is still null and nothing is left to
    // delete.
    if (sp)
        sp->deleteLater();
    return {};
}

} // namespace velmora::kit
