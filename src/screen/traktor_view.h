#pragma once
// Reading the DJ program's window: the records shared by capture, text recognition, the look
// cache, the analysis, the layout readers and the Finder.
//
// Coordinates: "image pixels" are pixels of the picture after it was resized to REF_SCALE (the
// scale every pixel constant of the layout readers was measured at), origin top-left, y down.
// "Screen coordinates" are the operating-system layer's window coordinates.
#include <QImage>
#include <QString>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace velmora::screen {

// Image pixels per DJ-program interface unit at which the layout readers' constants hold.
inline constexpr double REF_SCALE = 1.25;

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point &, const Point &) = default;
};

// (left, top, right, bottom) in screen coordinates (a deck's area, as a reader gives it: in image
// pixels).
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool contains(Point p) const { return left <= p.x && p.x <= right && top <= p.y && p.y <= bottom; }
    friend bool operator==(const Rect &, const Rect &) = default;
};

// One recognised word: text without white space, box in pixels of the picture it was read from.
struct WordBox {
    QString text;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const WordBox &, const WordBox &) = default;
};
using Words = std::vector<WordBox>;

// Deck letter ('A' to 'D') to point, kept in insertion order (the order matters to the merge).
// A deck may also carry its area: the part of the deck around its point that the reader knows
// takes a drop as the point does (edges included; a line where only one direction is known), so
// that where the point itself cannot be reached, another point of the same deck can be. A deck
// whose point is set anew loses its area.
class DeckMap {
public:
    using Item = std::pair<char, Point>;
    DeckMap() = default;
    DeckMap(std::initializer_list<Item> items) {
        for (const auto &[k, p] : items)
            set(k, p);
    }
    bool contains(char letter) const { return find(letter) != m_items.end(); }
    std::optional<Point> get(char letter) const {
        auto it = find(letter);
        return it == m_items.end() ? std::nullopt : std::optional<Point>(it->second);
    }
    void set(char letter, Point p) {
        auto it = std::find_if(m_items.begin(), m_items.end(), [&](const Item &i) { return i.first == letter; });
        if (it == m_items.end())
            m_items.emplace_back(letter, p);
        else
            it->second = p;
        drop_area(letter);
    }
    void erase(char letter) {
        std::erase_if(m_items, [&](const Item &i) { return i.first == letter; });
        drop_area(letter);
    }
    // The area of a deck the map holds (see above); none when not known.
    void set_area(char letter, Rect area) {
        if (!contains(letter))
            return;
        drop_area(letter);
        m_areas.emplace_back(letter, area);
    }
    std::optional<Rect> area(char letter) const {
        auto it = std::find_if(m_areas.begin(), m_areas.end(), [&](const auto &a) { return a.first == letter; });
        return it == m_areas.end() ? std::nullopt : std::optional<Rect>(it->second);
    }
    bool empty() const { return m_items.empty(); }
    std::size_t size() const { return m_items.size(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }
    QString letters() const;   // sorted, e.g. "ABD"
    QString to_string() const; // {A: (x, y), ...} for the log
    // Same letters with the same points, whatever the order.
    friend bool operator==(const DeckMap &a, const DeckMap &b) {
        if (a.size() != b.size())
            return false;
        return std::all_of(a.begin(), a.end(), [&](const Item &i) { return b.get(i.first) == i.second; });
    }

private:
    std::vector<Item>::const_iterator find(char letter) const {
        return std::find_if(m_items.begin(), m_items.end(), [&](const Item &i) { return i.first == letter; });
    }
    void drop_area(char letter) {
        std::erase_if(m_areas, [&](const auto &a) { return a.first == letter; });
    }
    std::vector<Item> m_items;
    std::vector<std::pair<char, Rect>> m_areas;
};

// One picture of the DJ program's window and what it takes to map it back to the screen. `rect`
// is what the picture covers: the whole window, wherever it lies, where the operating-system
// layer takes the window's own pixels (so its halves and middle are the window's, and parts of it
// may lie on no screen); else the part of it one display shows. A shot without the two scales
// (picture and rectangle only) reads as REF_SCALE and 1.0.
struct ScreenShot {
    QImage image;
    Rect rect;
    std::optional<double> ui_scale;     // image pixels per DJ-program interface unit
    std::optional<double> px_per_coord; // image pixels per screen coordinate unit
};

// Rekordbox's main track list, as its reader finds it and the analysis completes it.
struct BrowserInfo {
    std::optional<Point> row;
    std::optional<int> count;
    bool no_time = false;
    std::optional<bool> selected;
};

// What a look saw of one deck (or of the preparation list, 'P') where it read it: a label printed
// on or beside it (its own letter or number, SYNC, CUE, the list's name), as the picture showed
// it. A later picture that shows something else there shows the window laid out anew (decks
// added, moved or lettered otherwise): the look no longer tells where that deck is.
struct DeckMark {
    char deck = 0;
    Rect area;    // screen coordinates: the label's box (or the square round a point without labels in
                  // reach) with a margin of MARK_MARGIN round it
    QImage patch; // the picture's pixels of `area`
    QString read; // a deck's own label (LookResult::own): the word read there ("B", "2")
};
inline constexpr int MARK_MARGIN = 2;

struct LookResult {
    DeckMap decks;
    std::optional<Point> prep;
    std::optional<BrowserInfo> browser;
    Rect rect;
    double at = 0; // wall clock, seconds since 1970
    // Deck points the readers found where no deck is (over a list, below the Favorites row):
    // refused, so not in `decks`.
    DeckMap refused;
    // Why each deck not in `decks` may be among the decks the window shows (for the log and the
    // DJ): a deck was seen whose letter or number could not be read, or read as another deck's,
    // or more decks were seen than their places can letter. Each deck in `decks` stands on its
    // own evidence, whatever is said here of the others; a song on the wrong deck is worse than
    // none, so one that is not is never guessed.
    std::map<char, QString> withheld;
    // The recognition passes the look took (none for an answer of the look cache).
    int passes = 0;
    // The words its reading at the told scale read, the snippets of text the window shows there,
    // and whether that reading read the window again plainly (see reads_far_fewer).
    int words = 0;
    int snippets = 0;
    bool plain = false;
    // What the look saw at its decks and its preparation list, a few labels each.
    std::vector<DeckMark> marks;
    // Each deck's own letter or number where the look read it, for the decks whose label it read
    // (none where the layout prints no label per deck). Decks that look alike (Traktor's B and a
    // D put in its place) differ there alone.
    std::vector<DeckMark> own;
};

QString point_text(const std::optional<Point> &p);
QString rect_text(const Rect &r);

} // namespace velmora::screen
