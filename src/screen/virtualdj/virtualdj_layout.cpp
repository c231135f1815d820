#include "screen/virtualdj/virtualdj_layout.h"

#include "screen/viewlog.h"
#include "screen/virtualdj/virtualdj_words.h"
#include "screen/word_match.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace velmora::screen {

namespace {

// A word's side: "A" when its centre lies left of the middle, else "B".
char side_of(int x, int w, int width) { return x + w / 2.0 < width / 2.0 ? 'A' : 'B'; }

int even(double v) { return static_cast<int>(std::nearbyint(v)); }

QString letters_text(const DeckMap &m) {
    QStringList parts;
    for (const QChar c : m.letters())
        parts << QStringLiteral("'%1'").arg(c);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

QRect reread_part(const DeckMap &found, int width, int height) {
    const int margin = width / 10, mid = width / 2;
    const int left = found.contains('A') ? mid - margin : 0;
    const int right = found.contains('B') ? mid + margin : width;
    const int top = std::max(0, static_cast<int>(0.12 * height) - 8);
    const int bottom = static_cast<int>(height * 0.65);
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

DeckMap find_vdj_decks(const Words &words, int width, int height) {
    struct Mark {
        QString text;
        int x, y, w;
        char side;
    };
    std::vector<Mark> marks;
    // A label may come in pieces ("I" "N"); each piece and each run of them is tried.
    for (const WordBox &w : with_joined_pieces(words)) {
        for (const QLatin1StringView label :
             {VIRTUALDJ_ENGLISH.cue, VIRTUALDJ_ENGLISH.sync, VIRTUALDJ_ENGLISH.in, VIRTUALDJ_ENGLISH.out})
            if (reads_as(w.text, label, LetterCase::Fold) && w.y > 0.12 * height && w.width > 4) {
                marks.push_back({QString(label), w.x, w.y, w.width, side_of(w.x, w.width, width)});
                break;
            }
    }
    struct Candidate {
        int y;
        char side;
        Point p;
        auto key() const { return std::tie(y, side, p.x, p.y); }
    };
    std::vector<Candidate> candidates;
    for (const Mark &m : marks) {
        if (m.text == VIRTUALDJ_ENGLISH.cue) {
            candidates.push_back({m.y, m.side, {even(m.x + 3.4 * m.w), even(m.y - 4.6 * m.w)}});
        } else if (m.text == VIRTUALDJ_ENGLISH.sync) {
            const bool confirmed = std::any_of(marks.begin(), marks.end(), [&](const Mark &o) {
                return o.text != VIRTUALDJ_ENGLISH.sync && std::abs(o.y - m.y) <= 5 && o.side == m.side;
            });
            if (confirmed)
                candidates.push_back({m.y, m.side, {even(m.x - 1.77 * m.w), even(m.y - 3.63 * m.w)}});
        }
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate &a, const Candidate &b) { return a.key() < b.key(); });
    DeckMap out;
    for (const Candidate &c : candidates)
        if (!out.contains(c.side))
            out.set(c.side, c.p);
    return out;
}

DeckMap vdj_decks(const QImage &img, const Words &words, const ReadMore &more, const std::vector<QRect> &off) {
    const int W = img.width(), H = img.height();
    DeckMap decks = find_vdj_decks(outside(words, off), W, H);
    if ((decks.contains('A') && decks.contains('B')) || !more)
        return decks;
    const QRect part = reread_part(decks, W, H);
    const QImage top = img.copy(part);
    for (const int k : {2, 3}) {
        const QImage big =
            top.scaled(top.width() * k, top.height() * k, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Floor division: boxes come back into the picture's own pixels, as if the whole upper
        // part had been enlarged (the part starts on whole pixels).
        auto down = [k](int v) { return static_cast<int>(std::floor(double(v) / k)); };
        Words back;
        for (const WordBox &w : more(big))
            back.push_back({w.text, part.left() + down(w.x), part.top() + down(w.y), down(w.width), down(w.height)});
        const DeckMap found = find_vdj_decks(outside(std::move(back), off), W, H);
        qCInfo(lcVelmora, "virtualdj: %dx look found %s (had %s)", k, qUtf8Printable(letters_text(found)),
               qUtf8Printable(letters_text(decks)));
        for (const auto &[letter, p] : found)
            if (!decks.contains(letter))
                decks.set(letter, p);
        if (decks.contains('A') && decks.contains('B'))
            break;
    }
    return decks;
}

std::optional<Point> find_vdj_automix(const Words &words) {
    // The header in capitals, whole, in pieces ("AUTOM" "X") or cut short ("AUTOM").
    const Words joined = with_joined_pieces(words);
    const WordBox *header = nullptr;
    for (const WordBox &w : joined)
        if (reads_as(w.text, VIRTUALDJ_ENGLISH.automix, LetterCase::Exact) && (!header || w.y < header->y))
            header = &w;
    if (!header)
        return std::nullopt;
    const int hx = header->x, hy = header->y;
    std::optional<int> tabs;
    for (const WordBox &w : words) {
        const bool tab = std::any_of(VIRTUALDJ_ENGLISH.tabs.begin(), VIRTUALDJ_ENGLISH.tabs.end(),
                                     [&](QLatin1StringView t) { return reads_as(w.text, t, LetterCase::Exact); });
        if (tab && w.y > hy + 100 && std::abs(w.x - hx) < 400)
            tabs = std::min(tabs.value_or(w.y), w.y);
    }
    return Point{hx + 150, tabs ? *tabs - 35 : hy + 300};
}

std::optional<Point> vdj_automix(const QImage &img, const Words &words, const ReadMore &more) {
    if (std::optional<Point> p = find_vdj_automix(words))
        return p;
    // The panel's other tabs, two or more on one row.
    std::optional<WordBox> tab;
    int tabs = 0;
    for (const WordBox &w : words)
        if (std::any_of(VIRTUALDJ_ENGLISH.tabs.begin(), VIRTUALDJ_ENGLISH.tabs.end(),
                        [&](QLatin1StringView t) { return reads_as(w.text, t, LetterCase::Exact); })) {
            ++tabs;
            if (!tab || w.x < tab->x)
                tab = w;
        }
    if (!more || tabs < 2)
        return std::nullopt;
    // Pieces in capitals of the header, where the header would stand for that tab row.
    const QString header(VIRTUALDJ_ENGLISH.automix);
    std::vector<const WordBox *> pieces;
    for (const WordBox &w : words) {
        const QString letters = without_marks(w.text);
        const bool piece = !letters.isEmpty() && letters.size() < header.size() &&
                           std::all_of(letters.begin(), letters.end(), [](QChar c) { return c.isUpper(); }) &&
                           header.contains(letters);
        if (piece && w.y + 100 < tab->y && std::abs(w.x - tab->x) < 400)
            pieces.push_back(&w);
    }
    // Longer pieces first: a lone letter is more often something else.
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const WordBox *a, const WordBox *b) { return a->text.size() > b->text.size(); });
    int tries = 0;
    for (const WordBox *piece : pieces) {
        const WordBox &w = *piece;
        const QRect line(w.x - 8 * w.height, w.y - w.height / 2, 16 * w.height + w.width, 2 * w.height);
        const Words again = with_part_replaced(words, line.intersected(img.rect()), read_part_again(img, line, more));
        if (std::optional<Point> p = find_vdj_automix(again))
            return p;
        if (++tries == 3)
            break;
    }
    return std::nullopt;
}

} // namespace velmora::screen
