#include "screen/deck_labels.h"

#include "screen/word_match.h"

#include <QPainter>

#include <algorithm>
#include <map>

namespace velmora::screen {

std::optional<DeckLabel> label_of(const QString &text) {
    const QString t = without_marks(text);
    if (t.size() == 1 && t[0] >= u'1' && t[0] <= u'4')
        return DeckLabel{char('A' + (t[0].unicode() - u'1')), LabelKind::Number};
    // A figure read as its look-alike letter: no deck letter looks like it, so only a window of
    // numbers takes it (see window_kind).
    if (t.size() == 1 && QStringLiteral("lI|!").contains(t[0]))
        return DeckLabel{'A', LabelKind::Number};
    if (t == QLatin1String("Z"))
        return DeckLabel{'B', LabelKind::Number};
    // A letter, once or read twice over in both cases ("Cc").
    if (t.isEmpty() || t.size() > 2 || (t.size() == 2 && t[0].toUpper() != t[1].toUpper()))
        return std::nullopt;
    const QChar c = t[0].toUpper();
    if (c < u'A' || c > u'D')
        return std::nullopt;
    return DeckLabel{char(c.unicode()), LabelKind::Letter};
}

std::optional<DeckLabel> label_of(const Words &words) {
    std::optional<DeckLabel> out;
    for (const WordBox &w : words) {
        const std::optional<DeckLabel> l = label_of(w.text);
        if (!l || (out && *out != *l))
            return std::nullopt;
        out = l;
    }
    return out;
}

namespace {

bool counts(const std::optional<DeckLabel> &r, std::optional<LabelKind> kind) {
    return r && (!kind || r->kind == *kind);
}

} // namespace

bool contradicted(const LabelReadings &readings, std::optional<LabelKind> kind) {
    return std::any_of(readings.begin(), readings.end(), [&](const auto &a) {
        return counts(a, kind) && std::any_of(readings.begin(), readings.end(),
                                              [&](const auto &b) { return counts(b, kind) && *a != *b; });
    });
}

std::optional<DeckLabel> agreed(const LabelReadings &readings, std::optional<LabelKind> kind) {
    std::optional<DeckLabel> first;
    for (const std::optional<DeckLabel> &r : readings) {
        if (!counts(r, kind))
            continue;
        if (first && *first != *r)
            return std::nullopt;
        first = r;
    }
    return first;
}

namespace {

// The colour most of the part's edge pixels share: what the label stands on.
QRgb fill_of(const QImage &picture, const QRect &part) {
    std::map<QRgb, int> edge;
    for (int x = part.left(); x <= part.right(); ++x)
        ++edge[picture.pixel(x, part.top())], ++edge[picture.pixel(x, part.bottom())];
    for (int y = part.top(); y <= part.bottom(); ++y)
        ++edge[picture.pixel(part.left(), y)], ++edge[picture.pixel(part.right(), y)];
    return std::max_element(edge.begin(), edge.end(), [](const auto &a, const auto &b) { return a.second < b.second; })
        ->first;
}

// The part dark on white: every pixel as dark as it stands apart from the fill.
QImage dark_on_white(const QImage &picture, const QRect &part) {
    const QRgb fill = fill_of(picture, part);
    auto apart = [&](QRgb v) {
        return std::max(
            {std::abs(qRed(v) - qRed(fill)), std::abs(qGreen(v) - qGreen(fill)), std::abs(qBlue(v) - qBlue(fill))});
    };
    int most = 1;
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x)
            most = std::max(most, apart(picture.pixel(x, y)));
    QImage out(part.size(), QImage::Format_RGB32);
    for (int y = 0; y < part.height(); ++y)
        for (int x = 0; x < part.width(); ++x) {
            const int v = 255 - std::min(255, apart(picture.pixel(part.left() + x, part.top() + y)) * 255 / most);
            out.setPixel(x, y, qRgb(v, v, v));
        }
    return out;
}

} // namespace

std::optional<LabelKind> window_kind(const std::vector<LabelReadings> &readings) {
    int letters = 0, numbers = 0;
    for (const LabelReadings &rs : readings)
        for (const auto &r : rs)
            if (r)
                ++(r->kind == LabelKind::Letter ? letters : numbers);
    if (letters == numbers)
        return std::nullopt;
    return letters > numbers ? LabelKind::Letter : LabelKind::Number;
}

std::vector<bool> read_labels_again(const QImage &picture, const std::vector<QRect> &regions, const ReadMore &more,
                                    std::vector<LabelReadings> &readings) {
    // Each label dark on white, cut to its ink; a part whose ink reaches its edge shows no lone
    // character on a plain ground (a bit of a waveform, a picture).
    std::vector<QImage> inks(regions.size());
    std::vector<bool> plain(regions.size(), false);
    int tallest = 1;
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const QRect part = regions[i].intersected(picture.rect());
        if (part.width() < 4 || part.height() < 4)
            continue;
        const QImage d = dark_on_white(picture, part);
        QRect ink;
        for (int y = 0; y < d.height(); ++y)
            for (int x = 0; x < d.width(); ++x)
                if (qRed(d.pixel(x, y)) < 128)
                    ink |= QRect(x, y, 1, 1);
        if (ink.isEmpty() || !d.rect().adjusted(1, 1, -1, -1).contains(ink))
            continue;
        plain[i] = true;
        inks[i] = d.copy(ink);
        tallest = std::max(tallest, ink.height());
    }
    if (!more)
        return plain;
    int pass = 0;
    for (const double k : LABEL_REREADS) {
        // Read again while a label is still unsettled and not contradicted; all of them, each
        // letter among the others.
        const std::optional<LabelKind> kind = window_kind(readings);
        std::vector<std::size_t> open;
        std::vector<bool> settled(regions.size(), true);
        bool unsettled = false;
        for (std::size_t i = 0; i < regions.size(); ++i)
            if (!inks[i].isNull()) {
                open.push_back(i);
                settled[i] = (kind && agreed(readings[i], kind)) || contradicted(readings[i], kind);
                unsettled = unsettled || !settled[i];
            }
        if (!unsettled)
            return plain;
        // Each pass in another order: every label is read among other neighbours, and away from
        // the word's ends once (a narrow figure there is dropped).
        if (pass % 2)
            std::reverse(open.begin(), open.end());
        if (pass / 2 % 2)
            std::rotate(open.begin(), open.begin() + std::ptrdiff_t(open.size() / 2), open.end());
        ++pass;
        // One word of them, a narrow gap apart, with room round it.
        const int h = std::max(1, int(tallest * k)), gap = std::max(2, h / 6), margin = h;
        std::vector<QImage> pieces;
        int width = 2 * margin - gap;
        for (const std::size_t i : open) {
            const QImage &d = inks[i];
            pieces.push_back(d.scaled(std::max(1, int(d.width() * k)), std::max(1, int(d.height() * k)),
                                      Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            width += pieces.back().width() + gap;
        }
        QImage line(width, h + 2 * margin, QImage::Format_RGB32);
        line.fill(Qt::white);
        std::vector<std::pair<int, int>> spans; // each piece's columns in the line
        {
            QPainter paint(&line);
            int x = margin;
            for (const QImage &piece : pieces) {
                paint.drawImage(x, margin + (h - piece.height()) / 2, piece);
                spans.emplace_back(x, x + piece.width());
                x += piece.width() + gap;
            }
        }
        const Words words = more(line);
        // Each letter of the words read to the piece under it: a word over several pieces gives
        // them its letters in order when it has as many.
        std::vector<Words> own(open.size());
        for (const WordBox &w : words) {
            const QString t = without_marks(w.text);
            std::vector<std::size_t> under;
            for (std::size_t j = 0; j < open.size(); ++j)
                if (spans[j].second > w.x && spans[j].first < w.x + w.width)
                    under.push_back(j);
            if (under.size() == 1)
                own[under[0]].push_back(w);
            else if (!under.empty() && qsizetype(under.size()) == t.size())
                for (std::size_t u = 0; u < under.size(); ++u)
                    own[under[u]].push_back({QString(t[qsizetype(u)]), spans[under[u]].first, w.y,
                                             spans[under[u]].second - spans[under[u]].first, w.height});
        }
        // A label settled before is read among the others, but what this reading made of it is not
        // kept: another label's doubt must not let a misreading undo it.
        for (std::size_t j = 0; j < open.size(); ++j)
            if (!settled[open[j]])
                readings[open[j]].push_back(own[j].empty() ? std::nullopt : label_of(own[j]));
    }
    return plain;
}

std::vector<std::optional<char>> window_labels(const std::vector<LabelReadings> &readings) {
    const std::optional<LabelKind> kind = window_kind(readings);
    std::vector<std::optional<char>> out(readings.size());
    if (!kind)
        return out;
    std::vector<std::optional<DeckLabel>> labels;
    for (const LabelReadings &r : readings)
        labels.push_back(agreed(r, kind));
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (!labels[i])
            continue;
        const bool twice = std::count_if(labels.begin(), labels.end(),
                                         [&](const auto &o) { return o && o->deck == labels[i]->deck; }) > 1;
        if (!twice)
            out[i] = labels[i]->deck;
    }
    return out;
}

QString labels_text(const std::vector<std::optional<char>> &labels) {
    QStringList parts;
    for (const auto &l : labels)
        parts << (l ? QStringLiteral("'%1'").arg(QChar(*l)) : QStringLiteral("none"));
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace velmora::screen
