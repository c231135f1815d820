#include "screen/rekordbox/rekordbox_layout.h"

#include "screen/rekordbox/rekordbox_words.h"
#include "screen/word_match.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <numeric>

namespace velmora::screen {

namespace {

// Words in any letter case, and words printed as given, each up to what recognition confuses.
bool any_case(const WordBox &w, QLatin1StringView word) { return reads_as(w.text, word, LetterCase::Fold); }
bool exactly(const WordBox &w, QLatin1StringView word) { return reads_as(w.text, word, LetterCase::Exact); }
template <std::size_t N> bool one_of(const QString &text, const std::array<QLatin1StringView, N> &words) {
    return std::any_of(words.begin(), words.end(),
                       [&](QLatin1StringView w) { return reads_as(text, w, LetterCase::Exact); });
}

// Word indices ordered by their top edge; equal tops keep the list's order.
std::vector<std::size_t> by_top(const Words &words) {
    std::vector<std::size_t> order(words.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return words[a].y < words[b].y; });
    return order;
}

} // namespace

// ---- Decks ------------------------------------------------------------------------------------

namespace {

// A SYNC word standing under the word `w` (its top one to three of w's heights lower), left edges
// or middles within a height of each other: Rekordbox 6's stacked deck labels.
bool sync_under(const Words &words, const WordBox &w) {
    const int h = std::max(4, w.height);
    return std::any_of(words.begin(), words.end(), [&](const WordBox &s) {
        const int dy = s.y - w.y;
        const int mid = (s.x + s.width / 2) - (w.x + w.width / 2);
        return any_case(s, REKORDBOX_ENGLISH.sync) && dy >= h && dy <= 3 * h &&
               (std::abs(s.x - w.x) <= h || std::abs(mid) <= h);
    });
}

// The mode word of the EXPORT mode at the window's top left, when read.
const WordBox *export_word(const Words &words) {
    const auto mode = std::find_if(words.begin(), words.end(), [](const WordBox &w) {
        return any_case(w, REKORDBOX_ENGLISH.export_mode) && w.x < 200 && w.y < 150;
    });
    return mode == words.end() ? nullptr : &*mode;
}

} // namespace

std::optional<int> rekordbox_deck_number(const QString &text) {
    static const QString BOX = QStringLiteral("[](){}|!\"'`\u2018\u2019\u201C\u201D_-.,:;");
    qsizetype from = 0, to = text.size();
    while (from < to && BOX.contains(text[from]))
        ++from;
    while (to > from && BOX.contains(text[to - 1]))
        --to;
    if (to - from != 1)
        return std::nullopt;
    const QChar c = text[from];
    if (c >= QLatin1Char('1') && c <= QLatin1Char('4'))
        return c.digitValue();
    if (c == QLatin1Char('l') || c == QLatin1Char('I'))
        return 1;
    return std::nullopt;
}

bool rekordbox_export_mode(const Words &words) { return export_word(words) != nullptr; }

namespace {

// Which label of a deck header the word reads as: 0 KEY, 1 SYNC, 2 BEAT, 3 MASTER; -1 none.
int label_kind(const WordBox &w) {
    const QLatin1StringView kinds[] = {REKORDBOX_ENGLISH.key, REKORDBOX_ENGLISH.sync, REKORDBOX_ENGLISH.beat,
                                       REKORDBOX_ENGLISH.master};
    for (int k = 0; k < 4; ++k)
        if (any_case(w, kinds[k]))
            return k;
    return -1;
}

// Whether the word reads as the start of a label of a deck header, three letters or more: the rest
// of a label recognition cut off ("MAS" for MASTER).
bool label_piece(const WordBox &w) {
    const QString t = without_marks(w.text).toUpper();
    const QLatin1StringView labels[] = {REKORDBOX_ENGLISH.sync, REKORDBOX_ENGLISH.beat, REKORDBOX_ENGLISH.master};
    return t.size() >= 3 &&
           std::any_of(std::begin(labels), std::end(labels), [&](QLatin1StringView l) { return l.startsWith(t); });
}

} // namespace

bool rekordbox_deck_label(const WordBox &w) {
    return any_case(w, REKORDBOX_ENGLISH.key) || any_case(w, REKORDBOX_ENGLISH.sync) ||
           any_case(w, REKORDBOX_ENGLISH.beat) || any_case(w, REKORDBOX_ENGLISH.master);
}

std::vector<std::vector<RekordboxHeader>> rekordbox_headers(const Words &words, int width) {
    // Large bold labels come cut into pieces ("SYN" "C"): they count joined again.
    const Words labels = with_joined_pieces(words);
    std::vector<RekordboxHeader> anchors;
    for (const WordBox &k : labels) {
        if (!any_case(k, REKORDBOX_ENGLISH.key))
            continue;
        const bool beside = std::any_of(labels.begin(), labels.end(), [&](const WordBox &s) {
            const int gap = s.x - (k.x + k.width);
            return any_case(s, REKORDBOX_ENGLISH.sync) && std::abs(s.y - k.y) <= 6 && gap > 0 && gap < 40;
        });
        const bool known = std::any_of(anchors.begin(), anchors.end(), [&](const RekordboxHeader &a) {
            return std::abs(a.key.y - k.y) <= 6 && std::abs(a.key.x - k.x) <= k.height;
        });
        if ((beside || sync_under(labels, k)) && !known)
            anchors.push_back({{k.x, k.y}, k.height});
    }
    // A BEAT over its SYNC stands in for the KEY SYNC beside it that was not read.
    for (const WordBox &b : words) {
        if (!exactly(b, REKORDBOX_ENGLISH.beat) || !sync_under(words, b))
            continue;
        const Point key{b.x - RB6_BEAT_DX, b.y};
        const bool known = std::any_of(anchors.begin(), anchors.end(), [&](const RekordboxHeader &a) {
            return std::abs(a.key.y - key.y) <= 15 && std::abs(a.key.x - key.x) <= RB6_BEAT_DX / 2;
        });
        if (!known)
            anchors.push_back({key, b.height});
    }
    std::stable_sort(anchors.begin(), anchors.end(),
                     [](const RekordboxHeader &a, const RekordboxHeader &b) { return a.key.y < b.key.y; });
    std::vector<std::vector<RekordboxHeader>> rows;
    for (const RekordboxHeader &a : anchors) {
        if (rows.empty() || a.key.y - rows.back().front().key.y > 15)
            rows.emplace_back();
        rows.back().push_back(a);
    }
    auto sort_row = [](std::vector<RekordboxHeader> &row) {
        std::stable_sort(row.begin(), row.end(), [](const RekordboxHeader &a, const RekordboxHeader &b) {
            return a.key.x != b.key.x ? a.key.x < b.key.x : a.key.y < b.key.y;
        });
    };
    for (std::vector<RekordboxHeader> &row : rows)
        sort_row(row);
    const int half = width / 2;
    if (!rows.empty() && rows.front().size() == 1) {
        // One label read in the top row: the other deck's BEAT word, on the other half, stands in
        // for it.
        std::vector<RekordboxHeader> &row = rows.front();
        const Point only = row.front().key;
        const bool left = only.x < half;
        const int mirror = left ? only.x + half : only.x - half;
        std::optional<RekordboxHeader> best;
        for (const WordBox &b : words) {
            if (!exactly(b, REKORDBOX_ENGLISH.beat) || std::abs(b.y + 5 - only.y) > 15)
                continue;
            const Point c{b.x - RB_BEAT_DX, b.y + 5};
            if ((c.x < half) == left)
                continue;
            if (!best || std::abs(c.x - mirror) < std::abs(best->key.x - mirror))
                best = RekordboxHeader{c, b.height};
        }
        if (best) {
            row.push_back(*best);
            sort_row(row);
        }
    }
    // A row of one header, with no BEAT to complete it: the other deck's labels on the line, two or
    // more of them standing as the read header's own stand round its KEY, stand in for its KEY.
    for (std::vector<RekordboxHeader> &row : rows) {
        if (row.size() != 1)
            continue;
        const RekordboxHeader only = row.front();
        const bool left = only.key.x < half;
        const int line = 2 * std::max(4, only.label_h), near = std::max(6, only.label_h / 2);
        auto on_line = [&](const WordBox &w, bool own_half) {
            return std::abs(w.y - only.key.y) <= line && (w.x < half) == (own_half == left) && label_kind(w) >= 0;
        };
        std::vector<std::pair<int, int>> own; // each label of the header's own: its kind, how far right of KEY
        for (const WordBox &w : labels)
            if (on_line(w, true) && w.x > only.key.x)
                own.emplace_back(label_kind(w), w.x - only.key.x);
        auto matches = [&](int key_x) {
            return int(std::count_if(own.begin(), own.end(), [&](const auto &o) {
                return std::any_of(labels.begin(), labels.end(), [&](const WordBox &w) {
                    return on_line(w, false) && label_kind(w) == o.first && std::abs(w.x - key_x - o.second) <= near;
                });
            }));
        };
        std::optional<RekordboxHeader> best;
        int most = 1;
        for (const WordBox &w : labels)
            for (const auto &[kind, dx] : own)
                if (on_line(w, false) && label_kind(w) == kind) {
                    const int n = matches(w.x - dx);
                    if (n > most) {
                        most = n;
                        best = RekordboxHeader{{w.x - dx, only.key.y}, only.label_h};
                    }
                }
        if (best) {
            row.push_back(*best);
            sort_row(row);
        }
    }
    for (std::vector<RekordboxHeader> &row : rows)
        for (std::size_t i = 0; i < row.size(); ++i) {
            RekordboxHeader &h = row[i];
            const int reach = 3 * std::max(4, h.label_h);
            // The area runs from the end of the labels of the header before it in its row (those
            // in the nearer half of the way from its KEY to this one's), and, for a deck in the right
            // half of a row of one or two, from the window's middle at least: the left deck's number,
            // or what recognition left of its labels ("ER" of a MASTER cut in two), is no number of
            // the right one's.
            int left = 0;
            if (row.size() <= 2 && 2 * h.key.x >= width && (i == 0 || 2 * row[i - 1].key.x < width))
                left = half - width / 50;
            if (i > 0) {
                // Whatever was read where the header before keeps its labels, up to its BEAT stack
                // over SYNC, is of those labels however it reads: a stack cut by the deck's edge
                // reads as pieces ("BE") or as one tall mark, never as this deck's number.
                const Point before = row[i - 1].key;
                const int own = RB6_BEAT_DX + std::max(4, row[i - 1].label_h);
                for (const WordBox &w : words)
                    if ((rekordbox_deck_label(w) || label_piece(w) || w.x <= before.x + own) && w.x >= before.x &&
                        2 * (w.x - before.x) < h.key.x - before.x && std::abs(w.y - before.y) <= reach)
                        left = std::max(left, w.x + w.width + 1);
            }
            const int label = std::max(4, h.label_h);
            h.number_area =
                QRect(QPoint(left, h.key.y - label), QPoint(std::max(left, h.key.x - 1), h.key.y + 2 * label));
            read_number(h, words);
            // The only header read may be the left deck's in a picture of the window's left part
            // (the rest of it off the screen), where the picture's middle is no middle of the
            // window: its number is the nearest one left of its KEY on its line, however far.
            if (rows.size() == 1 && row.size() == 1 && !h.number) {
                std::optional<int> nearest;
                for (const WordBox &w : words)
                    if (w.x + w.width <= h.key.x && rekordbox_deck_number(w.text) &&
                        std::abs(w.y + w.height / 2 - (h.key.y + label / 2)) <= label && (!nearest || w.x > *nearest))
                        nearest = w.x;
                if (nearest && *nearest < left) {
                    h.number_area.setLeft(*nearest);
                    read_number(h, words);
                }
            }
        }
    // The decks are alike: each deck's number stands as far left of its KEY as on the others. What
    // the deck before left at the edge of this one (a label cut by the deck's edge, "M" of a
    // MASTER) lies further left, and is no number of this deck's. The numbers read set how far (the
    // lower middle of their distances: a mark of the deck before read as a number stands further
    // off, and a deck laid out otherwise is outvoted).
    std::vector<int> offsets;
    std::size_t shown = 0;
    for (const auto &row : rows)
        for (const RekordboxHeader &h : row)
            if (++shown; h.number_box)
                offsets.push_back(h.key.x - h.number_box->left());
    std::sort(offsets.begin(), offsets.end());
    const std::optional<int> offset =
        offsets.empty() ? std::nullopt : std::optional<int>(offsets[(offsets.size() - 1) / 2]);
    if (offset && shown > 1)
        for (std::vector<RekordboxHeader> &row : rows)
            for (RekordboxHeader &h : row) {
                const int from = h.key.x - *offset - std::max(4, h.label_h) / 2;
                if (from > h.number_area.left() && from < h.key.x) {
                    h.number_area.setLeft(from);
                    read_number(h, words);
                }
            }
    return rows;
}

std::optional<std::size_t> rekordbox_number_word(const RekordboxHeader &header, const Words &words) {
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const WordBox &w = words[i];
        if (header.number_area.contains(QPoint(w.x + w.width / 2, w.y + w.height / 2)) &&
            w.x + w.width <= header.key.x && (!first || w.x < words[*first].x))
            first = i;
    }
    return first;
}

void read_number(RekordboxHeader &header, const Words &words) {
    const std::optional<std::size_t> first = rekordbox_number_word(header, words);
    header.number = first ? rekordbox_deck_number(words[*first].text) : std::nullopt;
    header.number_box = std::nullopt;
    if (header.number) {
        const WordBox &w = words[*first];
        header.number_box = QRect(w.x, w.y, w.width, w.height);
    }
}

namespace {

// The part of a deck known to be its own around its drop point `p`: across, from the point (or its
// number's box left of it) to its KEY; down, from its header to the top of its own CUE button (the
// CUE below the header, between the end of the header before it in its row and its KEY: the
// deck's own columns, whatever column its point stands in), or short of the header of the deck
// under it, whichever comes first; the header alone where neither is read.
Rect deck_area(const RekordboxHeader &h, Point p, const std::vector<std::vector<RekordboxHeader>> &rows,
               const Words &words, int width) {
    const int label = std::max(4, h.label_h);
    const int left = h.number_box ? std::min(p.x, h.number_box->left()) : p.x, right = h.key.x;
    const bool left_half = 2 * h.key.x < width;
    std::optional<int> bottom;
    for (const auto &row : rows)
        for (const RekordboxHeader &o : row)
            if (o.key.y > h.key.y + 15 && (2 * o.key.x < width) == left_half) {
                const int above = o.key.y - 3 * std::max(4, o.label_h);
                bottom = bottom ? std::min(*bottom, above) : above;
            }
    for (const WordBox &w : words)
        if (any_case(w, REKORDBOX_ENGLISH.cue) && w.y > h.key.y + 2 * label && w.x >= h.number_area.left() &&
            w.x + w.width <= right && (!bottom || w.y < *bottom))
            bottom = w.y - 1;
    return Rect{left, h.key.y, right, std::max(h.key.y + 2 * label, bottom.value_or(h.key.y + 2 * label))};
}

QString at_text(const RekordboxHeader &h) { return QStringLiteral("(%1, %2)").arg(h.key.x).arg(h.key.y); }

} // namespace

RekordboxDecks read_rekordbox_decks(const Words &words, int width) {
    const std::vector<std::vector<RekordboxHeader>> rows = rekordbox_headers(words, width);
    RekordboxDecks out;
    if (rows.empty())
        return out;
    const bool two = rows.size() == 1 && rows.front().size() <= 2;
    out.more_than_two = !two;
    std::map<int, int> numbered; // how many headers show each number
    for (const auto &row : rows)
        for (const RekordboxHeader &h : row)
            if (h.number)
                ++numbered[*h.number];
    // Four decks, three of them numbered, each number once: the fourth is the deck left.
    const int shown =
        std::accumulate(rows.begin(), rows.end(), 0, [](int n, const auto &row) { return n + int(row.size()); });
    std::optional<int> left_over;
    if (shown == 4 && numbered.size() == 3 &&
        std::all_of(numbered.begin(), numbered.end(), [](const auto &n) { return n.second == 1; }))
        for (int n = 1; n <= 4; ++n)
            if (!numbered.count(n))
                left_over = n;
    // Each header's letter, from its own number (or its place, two decks side by side), or why it
    // has none.
    QStringList twice, unread, against;
    bool by_numbers = true;
    auto give = [&](const RekordboxHeader &h, char letter) {
        Point p{h.key.x + RB_MAC_DX, h.key.y + RB_MAC_DY};
        if (h.number_box && p.x <= h.number_box->right())
            p.x = (h.number_box->right() + h.key.x) / 2;
        else if (p.x < h.number_area.left())
            p.x = (h.number_area.left() + h.key.x) / 2;
        out.decks.set(letter, p);
        out.decks.set_area(letter, deck_area(h, p, rows, words, width));
        by_numbers = by_numbers && h.number.has_value();
    };
    for (const auto &row : rows)
        for (std::size_t i = 0; i < row.size(); ++i) {
            const RekordboxHeader &h = row[i];
            if (h.number && numbered[*h.number] > 1) {
                twice << QStringLiteral("%1 as deck %2").arg(at_text(h)).arg(*h.number);
                continue;
            }
            if (!two) {
                // Decks 3 and 4 are none of the decks a song is sent to.
                const std::optional<int> n = h.number ? h.number : left_over;
                if (!n)
                    unread << at_text(h);
                else if (*n <= 2)
                    give(h, char('A' + *n - 1));
                continue;
            }
            // Two decks side by side: left A, right B, where the deck's own number does not say
            // otherwise, nor a number of its row name a deck beyond them (the row is then no
            // decks 1 and 2). A deck alone in the picture has no place to tell it by (the picture
            // may show a part of the window only, its other deck off the screen): its number
            // alone letters it.
            if (row.size() == 1 && !h.number) {
                unread << at_text(h);
                continue;
            }
            const bool left = row.size() == 2 ? i == 0 : *h.number == 1;
            const int place = left ? 1 : 2;
            if (h.number && *h.number != place) {
                against << QStringLiteral("%1 as deck %2").arg(at_text(h)).arg(*h.number);
                continue;
            }
            const auto beyond = std::find_if(row.begin(), row.end(),
                                             [](const RekordboxHeader &o) { return o.number && *o.number > 2; });
            if (beyond != row.end()) {
                against << QStringLiteral("%1 beside deck %2").arg(at_text(h)).arg(*beyond->number);
                continue;
            }
            give(h, left ? 'A' : 'B');
        }
    QStringList why;
    if (!twice.isEmpty())
        why << QStringLiteral("the decks read %1 read alike").arg(twice.join(QStringLiteral(", ")));
    if (!against.isEmpty())
        why << QStringLiteral("the two decks side by side read %1 are not lettered by their places")
                   .arg(against.join(QStringLiteral(", ")));
    if (!unread.isEmpty())
        why << QStringLiteral("%1 decks shown, those at %2 without a deck number read")
                   .arg(shown)
                   .arg(unread.join(QStringLiteral(", ")));
    if (!why.isEmpty())
        out.unsure = why.join(QStringLiteral("; "));
    out.by_numbers = !out.decks.empty() && by_numbers;
    return out;
}

DeckMap find_rekordbox_decks(const Words &words, int width) {
    if (rekordbox_headers(words, width).empty())
        return find_rekordbox_export_players(words, width);
    return read_rekordbox_decks(words, width).decks;
}

DeckMap find_rekordbox_export_players(const Words &words, int width) {
    const WordBox *mode = export_word(words);
    if (!mode)
        return {};
    const int ey = mode->y;
    int browser = 1000000;
    for (const WordBox &w : words)
        if (one_of(w.text, REKORDBOX_ENGLISH.browser_header) && w.y > ey)
            browser = std::min(browser, w.y);
    if (browser - ey < 90)
        return {}; // FULL BROWSER: no player
    const int px = static_cast<int>(width * 0.45);
    DeckMap out{{'A', {px, ey + 85}}};
    std::vector<int> memory, master;
    for (const WordBox &w : words) {
        if (w.y <= ey || w.y >= browser)
            continue;
        if (any_case(w, REKORDBOX_ENGLISH.memory) && w.x < width * 0.6)
            memory.push_back(w.y);
        else if (any_case(w, REKORDBOX_ENGLISH.master) && w.x > width * 0.6)
            master.push_back(w.y);
    }
    std::sort(memory.begin(), memory.end());
    std::sort(master.begin(), master.end());
    if (memory.size() >= 2 && memory.back() - memory.front() > 150)
        out.set('B', {px, memory.back() + 65});
    else if (master.size() >= 2 && master.back() - master.front() > 150)
        out.set('B', {px, master.back() - 40});
    return out;
}

QImage rekordbox_without_number_box(const QImage &part) {
    QImage out = part.convertToFormat(QImage::Format_RGB32);
    const int w = out.width(), h = out.height();
    if (w < 3 || h < 3)
        return out;
    std::vector<int> grey(std::size_t(w) * std::size_t(h));
    std::array<int, 256> count{};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int g = qGray(out.pixel(x, y));
            grey[std::size_t(y) * std::size_t(w) + std::size_t(x)] = g;
            ++count[std::size_t(g)];
        }
    const int ground = int(std::max_element(count.begin(), count.end()) - count.begin());
    // Lines and letters: pixels that stand out from the ground.
    auto marked = [&](int at) { return std::abs(grey[std::size_t(at)] - ground) >= 24; };
    std::vector<int> piece_of(grey.size(), -1);
    std::vector<QRect> boxes;
    for (int start = 0; start < int(grey.size()); ++start) {
        if (piece_of[std::size_t(start)] >= 0 || !marked(start))
            continue;
        const int id = int(boxes.size());
        QRect box;
        std::vector<int> todo{start};
        piece_of[std::size_t(start)] = id;
        while (!todo.empty()) {
            const int at = todo.back();
            todo.pop_back();
            const int x = at % w, y = at / w;
            box |= QRect(x, y, 1, 1);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy, n = ny * w + nx;
                    if (nx >= 0 && ny >= 0 && nx < w && ny < h && piece_of[std::size_t(n)] < 0 && marked(n)) {
                        piece_of[std::size_t(n)] = id;
                        todo.push_back(n);
                    }
                }
        }
        boxes.push_back(box);
    }
    if (boxes.empty())
        return out;
    // The first thing from the left is a box when it encloses something.
    const int first = int(std::min_element(boxes.begin(), boxes.end(),
                                           [](const QRect &a, const QRect &b) { return a.left() < b.left(); }) -
                          boxes.begin());
    const QRect &b = boxes[std::size_t(first)];
    const bool encloses = std::any_of(boxes.begin(), boxes.end(), [&](const QRect &a) {
        return a.left() > b.left() && a.right() < b.right() && a.top() > b.top() && a.bottom() < b.bottom();
    });
    if (!encloses)
        return out;
    const QRgb fill = qRgb(ground, ground, ground);
    for (int i = 0; i < int(grey.size()); ++i)
        if (piece_of[std::size_t(i)] == first)
            out.setPixel(i % w, i / w, fill);
    return out;
}

// ---- Tag List ---------------------------------------------------------------------------------

std::optional<Point> find_rekordbox_taglist(const Words &seen) {
    // The header may come in other pieces than its two words ("TagL" "ist") or as one ("TagList").
    const Words words = with_joined_pieces(seen);
    const QString whole = QString(REKORDBOX_ENGLISH.tag) + QString(REKORDBOX_ENGLISH.list);
    for (std::size_t i : by_top(words)) {
        const WordBox &t = words[i];
        bool header = false;
        if (any_case(t, REKORDBOX_ENGLISH.tag))
            header = std::any_of(words.begin(), words.end(), [&](const WordBox &l) {
                const int gap = l.x - (t.x + t.width);
                return any_case(l, REKORDBOX_ENGLISH.list) && std::abs(l.y - t.y) <= 6 && gap >= 0 && gap < 20;
            });
        else
            header = reads_as(t.text, whole, LetterCase::Fold);
        if (!header)
            continue;
        int row = t.y + 25;
        bool found = false;
        for (const WordBox &c : seen) {
            const int below = c.y - t.y;
            if (one_of(c.text, REKORDBOX_ENGLISH.tag_columns) && below > 8 && below < 60 && c.x > t.x) {
                row = found ? std::min(row, c.y) : c.y;
                found = true;
            }
        }
        return Point{t.x + 480, row + 30};
    }
    return std::nullopt;
}

// ---- Main track list --------------------------------------------------------------------------

namespace {

// A count row: the "(N" word (or its pieces) and the "Tracks)" word after it on its row.
struct CountRow {
    int y = 0, n = 0;
    int gap = 0;    // from the count word's right edge to the "Tracks)" word
    WordBox tracks; // the "Tracks)" word
};

// Whether the word begins the words of the count row's second part ("Tracks)" and misreadings).
bool is_tracks(const WordBox &w) { return begins_as(w.text, REKORDBOX_ENGLISH.tracks); }

// A column header of the main list (the start of its word).
bool is_list_column(const WordBox &w) {
    const QString text = without_marks(w.text);
    return std::any_of(REKORDBOX_ENGLISH.list_columns.begin(), REKORDBOX_ENGLISH.list_columns.end(),
                       [&](QLatin1StringView c) { return text.startsWith(c) || reads_as(text, c, LetterCase::Exact); });
}

// The count rows of the words, with the count read from a whole word or from its pieces; digits
// may come as their look-alikes (O for 0, l or I for 1).
std::vector<CountRow> count_rows(const Words &seen) {
    static const QRegularExpression COUNT(QStringLiteral("^\\(([0-9OoIl|]+)$"));
    const Words words = with_joined_pieces(seen);
    std::vector<CountRow> out;
    for (const WordBox &w : words) {
        const QRegularExpressionMatch m = COUNT.match(w.text);
        if (!m.hasMatch())
            continue;
        QString digits = m.captured(1);
        for (const QChar one : {u'I', u'l', u'|'})
            digits.replace(one, QLatin1Char('1'));
        digits.replace(QLatin1Char('O'), QLatin1Char('0')).replace(QLatin1Char('o'), QLatin1Char('0'));
        bool ok = false;
        const int n = digits.toInt(&ok);
        if (!ok)
            continue;
        for (const WordBox &f : seen) {
            const int gap = f.x - (w.x + w.width);
            if (std::abs(f.y - w.y) <= 6 && gap >= 0 && gap < 20 && is_tracks(f))
                out.push_back({w.y, n, gap, f});
        }
    }
    return out;
}

} // namespace

std::vector<QRect> rekordbox_count_regions(const Words &words) {
    const std::vector<CountRow> rows = count_rows(words);
    std::vector<QRect> out;
    for (const WordBox &f : words) {
        if (!is_tracks(f) || !f.text.endsWith(QLatin1Char(')')))
            continue;
        // Sure: a count other than one, a space before "Tracks)". A wider gap means digits were
        // lost; a one is read again as it is the count a song is added on.
        const bool sure = std::any_of(rows.begin(), rows.end(), [&](const CountRow &r) {
            return r.tracks == f && r.n != 1 && r.gap <= std::max(6, f.height / 2);
        });
        if (!sure)
            out.push_back(QRect(f.x - 6 * f.height, f.y - f.height / 2, 6 * f.height + f.width, 2 * f.height));
    }
    if (!rows.empty() || !out.empty())
        return out;
    // Nothing of a count row read: the count row stands above a row of column headers, at its left.
    std::vector<const WordBox *> columns;
    for (const WordBox &w : words)
        if (is_list_column(w))
            columns.push_back(&w);
    for (const WordBox *c : columns) {
        int left = c->x, same = 0;
        bool first = true;
        for (const WordBox *o : columns)
            if (std::abs(o->y - c->y) <= 8) {
                ++same;
                left = std::min(left, o->x);
                first = first && (o->y > c->y || (o->y == c->y && o >= c));
            }
        if (same >= 2 && first)
            out.push_back(QRect(left - 60, c->y - 50, 600, 46));
    }
    return out;
}

namespace {

// The record and, when column headers were read, the top of their row.
struct ListRead {
    std::optional<BrowserInfo> info;
    std::optional<int> hy;
};

ListRead read_list(const Words &words) {
    auto follower = [&](const WordBox &w, auto test) {
        return std::any_of(words.begin(), words.end(), [&](const WordBox &f) {
            const int gap = f.x - (w.x + w.width);
            return std::abs(f.y - w.y) <= 6 && gap >= 0 && gap < 20 && test(f);
        });
    };
    std::optional<std::pair<int, int>> counted; // (y, N) of the lowest count row
    for (const CountRow &r : count_rows(words))
        if (!counted || std::pair(r.y, r.n) > *counted)
            counted = std::pair(r.y, r.n);
    std::optional<int> search_row;
    for (const WordBox &w : words)
        if (exactly(w, REKORDBOX_ENGLISH.search) &&
            follower(w, [](const WordBox &f) { return exactly(f, REKORDBOX_ENGLISH.within); }))
            search_row = std::max(search_row.value_or(w.y), w.y);
    if (!counted && !search_row)
        return {};
    BrowserInfo info;
    const int y0 = counted ? counted->first : *search_row;
    if (counted)
        info.count = counted->second;

    std::optional<int> hy;
    for (const WordBox &w : words) {
        if (is_list_column(w) && w.y - y0 > 8 && w.y - y0 < 50)
            hy = std::min(hy.value_or(w.y), w.y);
    }
    if (!hy)
        return {info, hy};
    const auto time = std::find_if(words.begin(), words.end(), [&](const WordBox &w) {
        return one_of(w.text, REKORDBOX_ENGLISH.time) && std::abs(w.y - *hy) <= 8;
    });
    if (time == words.end()) {
        info.no_time = true;
        return {info, hy};
    }
    info.row = Point{time->x + 30, *hy + 24};
    return {info, hy};
}

} // namespace

std::optional<BrowserInfo> find_rekordbox_browser(const Words &words) { return read_list(words).info; }

std::optional<QRect> rekordbox_header_region(const Words &words, int width) {
    const ListRead read = read_list(words);
    if (!read.info || !read.info->no_time || !read.hy)
        return std::nullopt;
    return QRect(0, *read.hy - 8, width, 32);
}

bool rekordbox_row_selected(const QImage &img, Point row) {
    int inside = 0, blue = 0;
    for (int dx = -60; dx <= 60; dx += 6)
        for (int dy : {-3, 0, 3}) {
            const int x = row.x + dx, y = row.y + dy;
            if (x < 0 || y < 0 || x >= img.width() || y >= img.height())
                continue;
            ++inside;
            const QRgb c = img.pixel(x, y);
            if (qBlue(c) - qRed(c) > 100)
                ++blue;
        }
    return inside > 0 && blue * 2 >= inside;
}

} // namespace velmora::screen
