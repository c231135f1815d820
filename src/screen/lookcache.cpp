#include "screen/lookcache.h"

#include "screen/deck_labels.h"

#include <QDateTime>

#include <cmath>

namespace velmora::screen {

namespace {
const QLatin1StringView LABELS[] = {QLatin1StringView("HISTORY"),     QLatin1StringView("BEAT"),
                                    QLatin1StringView("PREPARATION"), QLatin1StringView("MASTER"),
                                    QLatin1StringView("KEY"),         QLatin1StringView("PREPERATION"),
                                    QLatin1StringView("SYNC"),        QLatin1StringView("AUTOMIX"),
                                    QLatin1StringView("CUE"),         QLatin1StringView("PREPARE")};

// How much of a deck's own label's strokes a later picture must show again to show the same
// label: a lone letter become another (B and D) shares most of its strokes.
constexpr double SAME_LABEL = 0.92;

bool is_label(const QString &text) {
    const QString up = text.toUpper();
    if (up.startsWith(QLatin1String("PREP")))
        return true;
    return std::any_of(std::begin(LABELS), std::end(LABELS), [&](QLatin1StringView l) { return up == l; });
}
} // namespace

qint64 scale_cents(double ui) { return static_cast<qint64>(std::nearbyint(ui * 100.0)); }

LookCache::LookCache(Clock clock) : m_clock(std::move(clock)) {}

double LookCache::now() const { return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch() / 1000.0; }

std::optional<Mask> LookCache::mask(const QImage &img, const std::array<int, 4> &box) {
    const auto [x, y, w, h] = box;
    const int x0 = std::max(0, x - 2), y0 = std::max(0, y - 2);
    const int x1 = std::min(img.width(), x + w + 2), y1 = std::min(img.height(), y + h + 2);
    if (x1 - x0 < 4 || y1 - y0 < 4)
        return std::nullopt;
    std::vector<int> levels;
    levels.reserve(std::size_t(x1 - x0) * std::size_t(y1 - y0));
    for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx) {
            const QRgb v = img.pixel(xx, yy);
            levels.push_back((3 * qRed(v) + 6 * qGreen(v) + qBlue(v)) / 10);
        }
    std::vector<int> sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    const int background = sorted[sorted.size() / 2];
    const int tolerance = std::max(25, (sorted.back() - sorted.front()) / 3);
    const int W = x1 - x0;
    Mask m;
    for (std::size_t i = 0; i < levels.size(); ++i)
        if (std::abs(levels[i] - background) >= tolerance)
            m.push_back(quint32(i / W) << 16 | quint32(i % W));
    std::sort(m.begin(), m.end());
    return m;
}

bool LookCache::alike(const std::optional<Mask> &a, const std::optional<Mask> &b, double share) {
    if (!a || !b)
        return false;
    if (a->empty() && b->empty())
        return true;
    std::size_t common = 0;
    auto i = a->begin(), j = b->begin();
    while (i != a->end() && j != b->end()) {
        if (*i < *j)
            ++i;
        else if (*j < *i)
            ++j;
        else {
            ++common;
            ++i;
            ++j;
        }
    }
    const std::size_t uni = a->size() + b->size() - common;
    return static_cast<double>(common) / static_cast<double>(std::max<std::size_t>(1, uni)) >= share;
}

std::vector<Fingerprint> LookCache::fingerprints(const QImage &img, const Words &words) {
    std::vector<Fingerprint> all;
    for (const WordBox &w : words) {
        if (!is_label(w.text))
            continue;
        const std::array<int, 4> box{w.x, w.y, w.width, w.height};
        std::optional<Mask> m = mask(img, box);
        if (m && !m->empty())
            all.push_back({box, std::move(*m)});
    }
    std::stable_sort(all.begin(), all.end(), [](const Fingerprint &a, const Fingerprint &b) {
        return a.box[1] != b.box[1] ? a.box[1] < b.box[1] : a.box[0] < b.box[0];
    });
    const std::size_t step = std::max<std::size_t>(1, all.size() / MAX_PRINTS);
    std::vector<Fingerprint> out;
    for (std::size_t i = 0; i < all.size() && out.size() < MAX_PRINTS; i += step)
        out.push_back(std::move(all[i]));
    return out;
}

std::optional<CachedLook> LookCache::reuse(const QImage &img, const LookKey &key) {
    std::shared_ptr<const StoredLook> look = m_last.load();
    if (!look || !(look->key == key) || look->uses >= REUSE_MAX || now() - look->at > REUSE_SECONDS)
        return std::nullopt;
    for (const Fingerprint &fp : look->prints)
        if (!alike(mask(img, fp.box), fp.mask))
            return std::nullopt;
    for (const Fingerprint &fp : look->own_prints)
        if (!alike(mask(img, fp.box), fp.mask, SAME_LABEL))
            return std::nullopt;
    // Count the answer on a copy; when the look was forgotten or replaced meanwhile, leave that be.
    auto counted = std::make_shared<StoredLook>(*look);
    ++counted->uses;
    std::shared_ptr<const StoredLook> expected = look;
    m_last.compare_exchange_strong(expected, std::shared_ptr<const StoredLook>(std::move(counted)));
    std::vector<std::array<int, 4>> labels;
    for (const Fingerprint &fp : look->prints)
        labels.push_back(fp.box);
    return CachedLook{look->found, look->prep, std::move(labels), look->own};
}

void LookCache::store(const QImage &img, const Words &words, bool fingerprinted, const LookKey &key,
                      const DeckMap &found, const std::optional<Point> &prep, const std::vector<OwnLabel> &own) {
    std::vector<Fingerprint> prints = fingerprinted ? fingerprints(img, words) : std::vector<Fingerprint>{};
    std::vector<Fingerprint> own_prints;
    for (const OwnLabel &l : own)
        if (std::optional<Mask> m = mask(img, l.box); m && !m->empty())
            own_prints.push_back({l.box, std::move(*m)});
    // A label that shows nothing to compare would let any deck pass for it.
    if (prints.size() >= MIN_PRINTS && !found.empty() && own_prints.size() == own.size()) {
        auto look = std::make_shared<StoredLook>();
        look->key = key;
        look->prints = std::move(prints);
        look->own = own;
        look->own_prints = std::move(own_prints);
        look->found = found;
        look->prep = prep;
        look->at = now();
        look->uses = 0;
        m_last.store(std::move(look));
    } else {
        m_last.store(nullptr);
    }
}

void LookCache::forget() { m_last.store(nullptr); }

namespace {
// The middle brightness of a picture's pixels, and how far two grounds of one layout may differ
// (a 16-bit screen's steps, a compositor's rounding).
int ground_level(const QImage &img) {
    std::vector<int> levels;
    levels.reserve(std::size_t(img.width()) * std::size_t(img.height()));
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb v = img.pixel(x, y);
            levels.push_back((3 * qRed(v) + 6 * qGreen(v) + qBlue(v)) / 10);
        }
    if (levels.empty())
        return 0;
    std::nth_element(levels.begin(), levels.begin() + std::ptrdiff_t(levels.size() / 2), levels.end());
    return levels[levels.size() / 2];
}
constexpr int GROUND_STEP = 24;
} // namespace

bool mark_label(const QString &text) {
    if (text.size() == 1)
        return QStringLiteral("ABCD1234").contains(text.at(0));
    return is_label(text);
}

std::vector<std::array<int, 4>> mark_boxes(const Words &words) {
    std::vector<std::array<int, 4>> out;
    for (const WordBox &w : words)
        if (mark_label(w.text))
            out.push_back({w.x, w.y, w.width, w.height});
    return out;
}

namespace {
// How far outside its deck's known area a deck's own label may stand, and how far from its point
// (image pixels): Traktor prints the letter at its header's far end, VirtualDJ its tab at the
// window's edge.
constexpr int OWN_SLACK = 8;
constexpr int OWN_REACH = 2 * MARK_REACH;

// The mark of a label box (image pixels at the reference scale, `f` times the shot's): its box in
// screen coordinates, whole pixels round it, with the margin; none where it leaves the shot.
std::optional<DeckMark> cut_mark(const ScreenShot &shot, double f, char deck, const std::array<int, 4> &box) {
    const double ppc = shot.px_per_coord.value_or(1.0);
    const auto &[x, y, w, h] = box;
    const int left = int(std::floor(x / f / ppc)) - MARK_MARGIN, top = int(std::floor(y / f / ppc)) - MARK_MARGIN;
    const int right = int(std::ceil((x + w) / f / ppc)) + MARK_MARGIN;
    const int bottom = int(std::ceil((y + h) / f / ppc)) + MARK_MARGIN;
    const QRect px(int(std::nearbyint(left * ppc)), int(std::nearbyint(top * ppc)),
                   int(std::nearbyint((right - left) * ppc)), int(std::nearbyint((bottom - top) * ppc)));
    if (!shot.image.rect().contains(px))
        return std::nullopt;
    DeckMark m;
    m.deck = deck;
    m.area = Rect{shot.rect.left + left, shot.rect.top + top, shot.rect.left + right, shot.rect.top + bottom};
    m.patch = shot.image.copy(px);
    return m;
}
} // namespace

std::vector<DeckMark> deck_marks(const ScreenShot &shot, double f, const std::vector<std::array<int, 4>> &labels,
                                 const DeckMap &found, const std::optional<Point> &prep,
                                 const std::vector<std::array<int, 4>> &prep_labels) {
    std::vector<std::pair<char, Point>> places(found.begin(), found.end());
    if (prep)
        places.emplace_back('P', *prep);
    if (places.empty() || f <= 0)
        return {};
    // Each label goes to the place nearest to its middle.
    std::vector<std::vector<std::pair<double, std::array<int, 4>>>> near(places.size());
    auto distance = [](const std::array<int, 4> &box, Point p) {
        return std::hypot(box[0] + box[2] / 2.0 - p.x, box[1] + box[3] / 2.0 - p.y);
    };
    for (const auto &box : labels) {
        std::size_t best = 0;
        for (std::size_t i = 1; i < places.size(); ++i)
            if (distance(box, places[i].second) < distance(box, places[best].second))
                best = i;
        if (const double d = distance(box, places[best].second); d <= MARK_REACH)
            near[best].emplace_back(d, box);
    }
    // The list's own labels only ever mark the list.
    if (prep)
        for (const auto &box : prep_labels)
            if (std::find(labels.begin(), labels.end(), box) == labels.end())
                if (const double d = distance(box, *prep); d <= MARK_REACH)
                    near.back().emplace_back(d, box);
    // A place with no label in reach (a list's rows, a deck drawn without printed labels) is
    // marked by what the picture shows round its point: another layout shows something else there.
    for (std::size_t i = 0; i < places.size(); ++i)
        if (near[i].empty()) {
            const Point p = places[i].second;
            near[i].emplace_back(
                0.0, std::array<int, 4>{p.x - POINT_MARK / 2, p.y - POINT_MARK / 2, POINT_MARK, POINT_MARK});
        }
    std::vector<DeckMark> out;
    for (std::size_t i = 0; i < places.size(); ++i) {
        auto &list = near[i];
        std::stable_sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        for (std::size_t k = 0; k < list.size() && k < MARKS_PER_DECK; ++k)
            if (std::optional<DeckMark> m = cut_mark(shot, f, places[i].first, list[k].second))
                out.push_back(std::move(*m));
    }
    return out;
}

std::vector<OwnLabel> own_labels(const Words &words, const DeckMap &found) {
    std::vector<OwnLabel> out;
    for (const auto &[letter, p] : found) {
        const std::optional<Rect> area = found.area(letter);
        const WordBox *best = nullptr;
        double nearest = 0;
        for (const WordBox &w : words) {
            const std::optional<DeckLabel> l = label_of(w.text);
            if (!l || l->deck != letter)
                continue;
            const Point middle{w.x + w.width / 2, w.y + w.height / 2};
            const double d = std::hypot(middle.x - p.x, middle.y - p.y);
            const bool near = d <= OWN_REACH || (area && Rect{area->left - OWN_SLACK, area->top - OWN_SLACK,
                                                              area->right + OWN_SLACK, area->bottom + OWN_SLACK}
                                                             .contains(middle));
            if (near && (!best || d < nearest))
                best = &w, nearest = d;
        }
        if (best)
            out.push_back({letter, best->text, {best->x, best->y, best->width, best->height}});
    }
    return out;
}

std::vector<DeckMark> own_marks(const ScreenShot &shot, double f, const std::vector<OwnLabel> &own) {
    std::vector<DeckMark> out;
    for (const OwnLabel &l : own)
        if (std::optional<DeckMark> m = cut_mark(shot, f, l.deck, l.box)) {
            m->read = l.text;
            out.push_back(std::move(*m));
        }
    return out;
}

namespace {
// Whether `now` shows the mark's strokes again, `share` of them (LookCache::alike), on a ground
// alike where `ground`.
bool shows_again(const DeckMark &mark, const QImage &now, double share, bool ground) {
    if (mark.patch.isNull() || now.isNull())
        return false;
    const QImage same = now.size() == mark.patch.size()
                            ? now
                            : now.scaled(mark.patch.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const std::array<int, 4> all{2, 2, mark.patch.width() - 4, mark.patch.height() - 4};
    return LookCache::alike(LookCache::mask(mark.patch, all), LookCache::mask(same, all), share) &&
           (!ground || std::abs(ground_level(mark.patch) - ground_level(same)) <= GROUND_STEP);
}
} // namespace

// The ground as well: a plain patch on another colour shows no standing-out pixels either.
bool still_shows(const DeckMark &mark, const QImage &now) { return shows_again(mark, now, 0.7, true); }

bool same_label(const DeckMark &mark, const QImage &now, bool ground) {
    return shows_again(mark, now, SAME_LABEL, ground);
}

} // namespace velmora::screen
