/*
 * Counts down five seconds in an overlay while the user puts the mouse on a spot in Traktor, then
 * stores the pointer's position as a setting. start() picks the target and sets the timer going;
 * each tick lowers the count and redraws the text until it reaches zero. The last tick reads the
 * pointer, drops a point outside the window and reports either outcome through done().
 */
#include "loader/calibrator.h"

#include "core/guard.h"
#include "core/settings.h"
#include "loader/deckloader.h"
#include "loader/loaderlog.h"
#include "loader/toast.h"
#include "platform/sysutil.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora::loader {

namespace {
// A deck value other than PREP and 1 counts as deck A, here as in name_of() and _render().
QString setting_of(int deck) {
    return deck == PREP ? QStringLiteral("prep_pos") : deck == 1 ? QStringLiteral("deck_b") : QStringLiteral("deck_a");
}
QString name_of(int deck) {
    return deck == PREP ? QStringLiteral("Preparation") : deck == 1 ? QStringLiteral("דק B") : QStringLiteral("דק A");
}
// Whether the point lies outside the DJ program's window; false when the window is not known
// (not found, or a system that cannot tell), so that the point is taken as it is.
bool off_the_window(const QPoint &p) {
    try {
        const std::optional<platform::Rect> w = platform::traktor_window();
        const std::optional<platform::Rect> shown = w ? platform::visible_rect(*w) : std::nullopt;
        if (!shown)
            return false;
        // The right and bottom edges are exclusive: with left 0 and right 1920, x = 1919 is inside
        // and x = 1920 is off.
        return p.x() < shown->left || p.x() >= shown->right || p.y() < shown->top || p.y() >= shown->bottom;
    } catch (const platform::PlatformError &) {
        return false;
    }
}
} // namespace

Calibrator::Calibrator(core::settings::Settings *settings_) : QWidget(nullptr), settings(settings_) {
    make_overlay(this);
    label = new QLabel(this);
    label->setStyleSheet(overlay_style("16px 24px", 20));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(label);
    timer = new QTimer(this);
    timer->setInterval(1000);
    connect(timer, &QTimer::timeout, this, [this] { core::guard::call([&] { _tick(); }); });
}

// A call during a running countdown takes it over: the new deck replaces the old one, the count
// returns to 5 and the timer's interval begins anew.
void Calibrator::start(int deck_) {
    deck = deck_;
    left = 5;
    _render();
    adjustSize();
    place_top_centre(this);
    show();
    timer->start();
}

void Calibrator::_render() {
    const QString text = deck == PREP ? QStringLiteral("שים את העכבר על Preparation בשורת המועדפים של Traktor…")
                                      : QStringLiteral("שים את העכבר על דק ") +
                                            (deck == 1 ? QStringLiteral("B") : QStringLiteral("A")) +
                                            QStringLiteral(" ב-Traktor (על שם השיר / הוויוופורם)…");
    label->setText(text + QStringLiteral("  ") + QString::number(left));
    adjustSize();
}

void Calibrator::_tick() {
    --left;
    // From 5 the ticks show 4, 3, 2 and 1; the fifth goes on to read the pointer.
    if (left > 0) {
        _render();
        return;
    }
    // The timer repeats, so without this stop each further second would read and store the pointer
    // again.
    timer->stop();
    const QPoint p = platform::cursor_pos();
    const QString key = setting_of(deck);
    // On this path the setting keeps its earlier value.
    if (off_the_window(p)) {
        hide();
        qCInfo(lcLoader, "%s position not saved: [%d, %d] is off the DJ program's window", qUtf8Printable(key), p.x(),
               p.y());
        emit done(QStringLiteral("מיקום ") + name_of(deck) +
                  QStringLiteral(" לא נשמר: העכבר לא היה על החלון של Traktor. נסה שוב, והפעם שים את העכבר על ") +
                  (deck == PREP ? QStringLiteral("Preparation") : name_of(deck)) + QStringLiteral(" ב-Traktor."));
        return;
    }
    // Stored as [x, y] before done() goes out, so a directly connected slot runs after the change.
    settings->set(key, core::jsonvalue::Value(
                           core::jsonvalue::Array{core::jsonvalue::Value(p.x()), core::jsonvalue::Value(p.y())}));
    hide();
    qCInfo(lcLoader, "%s position saved: [%d, %d]", qUtf8Printable(key), p.x(), p.y());
    emit done(QStringLiteral("מיקום ") + name_of(deck) + QStringLiteral(" נשמר ✔"));
}

} // namespace velmora::loader
