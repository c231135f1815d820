// Taught spots (this session's and the learned ones stored per window size), the session state
// around them and the miss records of the session report.
#include "loader/deckloader.h"

#include "core/djsoft.h"
#include "core/settings.h"
#include "loader/loaderlog.h"

#include <cmath>

namespace velmora::loader {

using core::jsonvalue::Array;
using core::jsonvalue::Object;
using core::jsonvalue::Value;

namespace {

// Four decimals are finer than a pixel: in a window 1920 wide the rounding moves a spot by less
// than 0.1 pixel. 0.123456 becomes 0.1235.
double round4(double v) { return std::nearbyint(v * 10000.0) / 10000.0; }

// A setting that holds anything but an object reads as no spots at all, so callers need no check
// of their own.
Object stored_spots(core::settings::Settings *settings) {
    const Value v = settings->get(QStringLiteral("learned_spots"));
    return v.is_object() ? v.to_object() : Object();
}

// Keeps learn from dividing by a zero width or height.
bool usable(const std::optional<platform::Rect> &rect) { return rect && rect->width() != 0 && rect->height() != 0; }

QString pair_text(double a, double b) {
    return QStringLiteral("[%1, %2]").arg(QString::number(a, 'g', 10), QString::number(b, 'g', 10));
}

} // namespace

// Spots are kept as fractions of the window, so they still fit after the window has moved. With
// left 100, width 800 and a stored 0.25, x is 100 + 200 = 300. A missing or malformed entry gives
// no spot.
std::optional<QPoint> DeckLoader::learned(const QString &letter, const std::optional<platform::Rect> &rect) const {
    if (!usable(rect) || letter.isEmpty())
        return std::nullopt;
    const Object all = stored_spots(settings);
    const Value *entry = all.find(size_key(*rect));
    if (!entry || !entry->is_object())
        return std::nullopt;
    const Value spot = entry->to_object().value(letter);
    if (!spot.is_array())
        return std::nullopt;
    const Array a = spot.to_array();
    if (a.size() < 2)
        return std::nullopt;
    const double x = rect->left + a[0].to_double() * rect->width();
    const double y = rect->top + a[1].to_double() * rect->height();
    return QPoint(int(std::nearbyint(x)), int(std::nearbyint(y)));
}

void DeckLoader::learn(const QString &letter, QPoint pt, const std::optional<platform::Rect> &rect) {
    // A window without width or height gives no fractions: nothing is stored.
    if (!usable(rect))
        return;
    const QString key = size_key(*rect);
    Object all = stored_spots(settings);
    const Value *old = all.find(key);
    // The entry is a copy that keeps the other decks' spots of this window size; the change counts
    // only once it is inserted again and the setting is written.
    Object entry = old && old->is_object() ? old->to_object() : Object();
    // The reverse of the sum in learned: x 300 in a window with left 100 and width 800 gives 200 /
    // 800 = 0.25.
    const double fx = round4(double(pt.x() - rect->left) / rect->width());
    const double fy = round4(double(pt.y() - rect->top) / rect->height());
    entry.insert(letter, Value(Array{Value(fx), Value(fy)}));
    all.insert(key, Value(entry));
    settings->set(QStringLiteral("learned_spots"), Value(all));
    qCInfo(lcLoader, "deck %s: spot learned for window %s: %s", qUtf8Printable(letter), qUtf8Printable(key),
           qUtf8Printable(pair_text(fx, fy)));
}

// Without a letter, or with an empty one, the spots of every window size go. With a letter only
// that deck's spot for this window size goes, and without a usable window the stored spots are
// written back unchanged.
void DeckLoader::forget(const std::optional<QString> &letter, const std::optional<platform::Rect> &rect) {
    Object all = stored_spots(settings);
    const bool every = !letter || letter->isEmpty();
    if (every) {
        all = Object();
    } else if (usable(rect)) {
        const QString key = size_key(*rect);
        const Value *old = all.find(key);
        Object entry = old && old->is_object() ? old->to_object() : Object();
        entry.remove(*letter);
        // May leave an empty entry under the size key, which has_learned does not count.
        all.insert(key, Value(entry));
    }
    settings->set(QStringLiteral("learned_spots"), Value(all));
    qCInfo(lcLoader, "learned deck spots forgotten: %s", qUtf8Printable(every ? QStringLiteral("all") : *letter));
}

bool DeckLoader::has_learned() const {
    for (const auto &[key, v] : stored_spots(settings))
        if (v.is_object() && !v.to_object().empty())
            return true;
    return false;
}

// Ends only what belongs to the session; the learned spots in the settings stay.
void DeckLoader::end_session() {
    if (!session_spots.isEmpty()) {
        QStringList letters = session_spots.keys();
        letters.sort();
        qCInfo(lcLoader, "session deck spots cleared: ['%s']", qUtf8Printable(letters.join(QStringLiteral("', '"))));
    }
    session_spots.clear();
    asked.clear();
    m_services.forget_last_look();
    bad_auto.clear();
    pending.reset();
    if (host)
        host->offer_spot(QString());
}

// Nothing thrown in here reaches the caller: a failed report is logged and must not disturb the
// load it describes.
void DeckLoader::_report_miss(const QString &name, const QString &why, const std::optional<LookResult> &view,
                              const std::optional<QString> &via_) {
    try {
        const std::optional<platform::Rect> rect = _rect(view);
        const std::optional<platform::Rect> window = platform::traktor_window();
        count(QStringLiteral("deck_miss"));
        MissRecord miss;
        miss.deck = name;
        miss.why = why;
        miss.via = via_.value_or(QString());
        miss.software = QString(core::djsoft::current().key);
        if (const auto v = platform::traktor_version())
            miss.version = QStringLiteral("%1.%2.%3").arg((*v)[0]).arg((*v)[1]).arg((*v)[2]);
        if (rect)
            miss.window = QStringLiteral("%1x%2").arg(rect->width()).arg(rect->height());
        // Rounded to two decimals, so 1.2549 is reported as 1.25; 0 means that no window was
        // found.
        miss.scale = window ? std::nearbyint(platform::ui_scale(*window, 1.0) * 100.0) / 100.0 : 0.0;
        // Without a look, seen stays unset; an empty list says instead that there was a look and
        // it showed no deck.
        if (view) {
            QStringList seen;
            for (const QChar c : view->decks.letters())
                seen.append(QString(c));
            miss.seen = seen;
            miss.browser = view->prep.has_value();
        }
        m_services.deck_miss(miss);
    } catch (...) {
        log_failure("deck miss report", std::current_exception());
    }
}

} // namespace velmora::loader
