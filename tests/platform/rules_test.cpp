// The layer's plain rules: the drag's start point, points kept off the panels, the DJ
// program's window and its visible part, version texts, the name cache, key combinations and
// picture rows.
#include "platform/rules.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace velmora::platform;
using rules::WindowRecord;

TEST(RoundEven, HalvesGoToTheEvenNeighbour) {
    // Exact halves tell this from ordinary rounding: 100.5 goes down to 100 while 101.5 goes up to
    // 102, and -1.5 goes to -2. The other values round to the nearest whole number.
    const std::pair<double, int> cases[] = {{100.5, 100}, {101.5, 102}, {-0.5, 0},
                                            {640.7, 641}, {300.2, 300}, {-1.5, -2}};
    for (auto [in, want] : cases)
        EXPECT_EQ(rules::round_even(in), want) << in;
}

TEST(DragPoint, MiddleOfTheHintLineKeptOnTheUsableScreen) {
    // Available geometry (0, 25, 1440 x 875): right() = 1439, bottom() = 899.
    const QRect avail(0, 25, 1440, 875);
    // Unclamped, the point is x + width / 2 and y + height - 14: for (370, 500, 700 x 420) that is
    // (720, 906). With a screen, y is held to at most bottom() - 12 = 887, and x to at least left
    // + 10. The top bound comes last, at 10 below the lower of the frame's top and the screen's
    // top: a frame at y 100, 20 high, gives 106 and is raised to 110; one at y 0 gives 35.
    struct Case {
        const char *what;
        QRect frame;
        std::optional<QRect> available;
        QPoint want;
    } cases[] = {
        {"bottom under the panel", QRect(370, 500, 700, 420), avail, QPoint(720, 887)},
        {"fully inside", QRect(370, 400, 700, 420), avail, QPoint(720, 806)},
        {"odd width floors the half", QRect(100, 100, 701, 300), avail, QPoint(450, 386)},
        {"centre left of the screen", QRect(-600, 100, 400, 300), avail, QPoint(10, 386)},
        {"short window: top bound wins", QRect(100, 100, 400, 20), avail, QPoint(300, 110)},
        {"window above the usable top", QRect(100, 0, 400, 20), avail, QPoint(300, 35)},
        {"bounds cross: top bound wins", QRect(100, 100, 400, 300), QRect(0, 0, 1440, 15), QPoint(300, 110)},
        {"no screen: unclamped", QRect(370, 500, 700, 420), std::nullopt, QPoint(720, 906)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rules::drag_point(c.frame, c.available), c.want) << c.what;
}

namespace {

// One 1440 x 900 display, menu bar 25 high, panel at the bottom 74 high, described as AppKit
// does (origin bottom-left): visible frame at y 74, 801 high.
std::vector<rules::Screen> laptop() {
    // The visible frame ends 74 + 801 = 875 above the bottom, so its top edge lies at 900 - 875 =
    // 25 from the top, and its bottom edge at 900 - 74 = 826.
    return rules::flip_screens({{QRectF(0, 0, 1440, 900), QRectF(0, 74, 1440, 801)}});
}

} // namespace

TEST(UsableRect, FlipsBottomLeftScreensAndFindsThePointsScreen) {
    // RectF holds edges, not a size: left, top, right, bottom.
    EXPECT_EQ(rules::usable_rect(laptop(), 700, 400), (RectF{0, 25, 1440, 826}));
    // Right and bottom edges lie outside the screen.
    EXPECT_EQ(rules::usable_rect(laptop(), 1440, 400), std::nullopt);
    // 826 to 899 still belongs to the screen though the panel covers it; 900 is the first row
    // outside, so no screen is found.
    EXPECT_EQ(rules::usable_rect(laptop(), 700, 900), std::nullopt);
    EXPECT_EQ(rules::usable_rect({}, 0, 0), std::nullopt);

    // A display placed above the main one (menu bar 30 high at its top) has negative top-left y.
    auto two = rules::flip_screens({{QRectF(0, 0, 1440, 900), QRectF(0, 74, 1440, 801)},
                                    {QRectF(0, 900, 1920, 1080), QRectF(0, 900, 1920, 1050)}});
    // Both screens are flipped around the first one's height of 900. The upper screen's usable
    // part runs from 900 to 1950 above the origin, which becomes 900 - 1950 = -1050 for the top
    // and 900 - 900 = 0 for the bottom.
    EXPECT_EQ(rules::usable_rect(two, 100, -500), (RectF{0, -1050, 1920, 0}));
    // The point is in the upper screen's menu bar, which spans -1080 to -1050. The screen is
    // looked up by its full frame, so the point is still found there and moves to -1050 + 12 =
    // -1038.
    EXPECT_EQ(rules::keep_off_dock(rules::usable_rect(two, 100, -1070), 100, -1070, 12), QPointF(100, -1038));
    EXPECT_EQ(rules::keep_off_dock(rules::usable_rect(two, 100, -5), 100, -5, 12), QPointF(100, -12));
}

TEST(KeepOffDock, ClampsIntoTheUsableAreaLowerBoundFirst) {
    const auto s = laptop();
    // With the usable area (0, 25) to (1440, 826) and margin 12, y is held between 37 and 814 and
    // x starts at 12. A point on no screen has no usable area and comes back unchanged, as x 1440
    // does. Coordinates inside the bounds keep their fractions.
    struct Case {
        const char *what;
        double x, y, margin;
        QPointF want;
    } cases[] = {
        {"on the panel", 700, 842, 12, {700, 814}},
        {"in the menu bar", 700, 10, 12, {700, 37}},
        {"deep inside", 700, 400, 12, {700, 400}},
        {"near the left edge", 5, 400, 12, {12, 400}},
        {"margin 0 only clamps", 700, 842, 0, {700, 826}},
        {"outside every screen", 1440, 400, 12, {1440, 400}},
        {"fractions kept", 700.25, 400.75, 12, {700.25, 400.75}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rules::keep_off_dock(rules::usable_rect(s, c.x, c.y), c.x, c.y, c.margin), c.want) << c.what;

    // An area narrower than twice the margin: the upper bound, applied last, wins.
    EXPECT_EQ(rules::keep_off_dock(RectF{0, 0, 20, 20}, 3, 3, 12), QPointF(8, 8));
}

TEST(PickDjWindow, BiggestNormalWindowOfTheProgram) {
    // Position (10, 20) is the same for each window, so only owner, size, layer and number can
    // decide. The layer defaults to 0, that of normal windows.
    auto w = [](const char *owner, int width, int height, std::uint64_t number, int layer = 0) {
        return WindowRecord{QString::fromUtf8(owner), layer, 10, 20, width, height, number};
    };
    // The owner has to begin with the wanted word, in either case of letters: "TRAKTOR PRO"
    // matches, "My Traktor Tools" does not. Size is compared by area, so 800 x 600 and 600 x 800
    // tie at 480000 and list order decides. A window on layer 3 is passed over whatever its size.
    struct Case {
        const char *what;
        std::vector<WindowRecord> list;
        std::optional<std::uint64_t> want;
    } cases[] = {
        {"exactly the threshold", {w("Traktor Pro 4", 400, 300, 1)}, 1},
        {"just under it", {w("Traktor Pro 4", 399, 300, 1)}, std::nullopt},
        {"larger wins", {w("Traktor", 800, 600, 1), w("Traktor", 1000, 700, 2)}, 2},
        {"equal areas: first listed", {w("Traktor", 800, 600, 1), w("Traktor", 600, 800, 2)}, 1},
        {"owner in capitals", {w("TRAKTOR PRO", 800, 600, 3)}, 3},
        {"word further on", {w("My Traktor Tools", 800, 600, 4)}, std::nullopt},
        {"floating panel", {w("Traktor", 800, 600, 5, 3)}, std::nullopt},
        {"other programs", {w("rekordbox", 800, 600, 6), w("Traktor", 500, 300, 7)}, 7},
        {"nothing", {}, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto got = rules::pick_dj_window(c.list, QStringLiteral("traktor"));
        // The windows are told apart by number, since several share owner and position.
        EXPECT_EQ(got ? std::optional(got->number) : std::nullopt, c.want) << c.what;
    }
    // A record holds position and size while Rect holds edges: 10 + 800 = 810 and 20 + 600 = 620.
    EXPECT_EQ(rules::rect_of(w("Traktor", 800, 600, 1)), (Rect{10, 20, 810, 620}));
}

TEST(VisiblePart, PartOnTheDisplayThatShowsMost) {
    const Rect single{0, 0, 1440, 900};
    const Rect second{1440, 0, 3360, 1080};
    // The rectangle is cut to each display and the largest piece by area is kept, then tested:
    // both sides must be over 200. In the split case 700 columns fall on the first display and 900
    // on the second, so the second wins. In the last case 1440 x 150 = 216000 beats 400 x 300 =
    // 120000 and then fails on its height, with no return to the smaller piece.
    struct Case {
        const char *what;
        Rect rect;
        std::vector<Rect> displays;
        std::optional<Rect> want;
    } cases[] = {
        {"partly left of the screen", {-100, 50, 1100, 850}, {single}, Rect{0, 50, 1100, 850}},
        {"split: the bigger part", {740, 100, 2340, 700}, {single, second}, Rect{1440, 100, 2340, 700}},
        {"only 200 wide shows", {1240, 100, 2000, 700}, {single}, std::nullopt},
        {"201 x 201 shows", {1239, 699, 2000, 1000}, {single}, Rect{1239, 699, 1440, 900}},
        {"off every display", {5000, 0, 6000, 500}, {single}, std::nullopt},
        {"no displays", {0, 0, 500, 500}, {}, std::nullopt},
        // The best display alone is tested: a big part 150 high beats a smaller part 300 high.
        {"best part too low", {0, 750, 1440, 1200}, {single, Rect{0, 900, 400, 1200}}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rules::visible_part(c.rect, c.displays), c.want) << c.what;
}

// The desktop's interface scale as Linux programs take it: Qt's factor, GTK's, then the resource
// database's Xft.dpi over 96 (its last entry), each passed over when it is no sensible scale.
TEST(DesktopScale, QtThenGtkThenTheResourceDatabase) {
    struct Case {
        const char *what;
        const char *resources, *qt, *gdk;
        double want;
    };
    // Xft.dpi is divided by 96: 144 gives 1.5, 120 gives 1.25. A value that is rejected does not
    // end the search: "large" for Qt falls through to Xft.dpi, and with "0", "9" and no resources
    // the result is the default 1.0. 20 / 96 is about 0.21, too small to be accepted. The resource
    // name must match in full, so "Xft.dpiX" and "*dpi" do not count.
    const Case cases[] = {
        {"nothing given", "", "", "", 1.0},
        {"Xft.dpi 144", "Xcursor.size:\t24\nXft.dpi:\t144\n", "", "", 1.5},
        {"Xft.dpi 120, no spaces", "Xft.dpi:120", "", "", 1.25},
        {"the last Xft.dpi counts", "Xft.dpi: 96\nXft.dpi: 192\n", "", "", 2.0},
        {"another resource's dpi is not Xft's", "Xft.dpiX: 192\n*dpi: 144\n", "", "", 1.0},
        {"GDK_SCALE before Xft.dpi", "Xft.dpi: 144\n", "", "2", 2.0},
        {"QT_SCALE_FACTOR before both", "Xft.dpi: 144\n", "1.25", "2", 1.25},
        {"a factor that is no number is passed over", "Xft.dpi: 144\n", "large", "", 1.5},
        {"nor one out of reason", "", "0", "9", 1.0},
        {"an Xft.dpi of 20 is no scale", "Xft.dpi: 20\n", "", "", 1.0},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(rules::desktop_scale(c.resources, c.qt, c.gdk), c.want) << c.what;
}

TEST(BundleVersion, TwoOrThreeNumbersAtTheStart) {
    // Leading blanks are skipped and text after the numbers is ignored, a fourth number included.
    // A missing third number becomes 0, so "3.11" is 3.11.0, but a single number is no version,
    // nor is one behind a letter.
    const std::pair<const char *, std::optional<Version>> cases[] = {
        {"4.2.0 34", Version{4, 2, 0}}, {"3.11", Version{3, 11, 0}},
        {"  4.2.1", Version{4, 2, 1}},  {"4", std::nullopt},
        {"v4.2.0", std::nullopt},       {"", std::nullopt},
        {"4.2.0.9", Version{4, 2, 0}},  {"\t3.1 beta", Version{3, 1, 0}},
    };
    for (const auto &[text, want] : cases)
        EXPECT_EQ(rules::bundle_version(QString::fromUtf8(text)), want) << text;
}

TEST(TraktorVersion, OneVersionAmongTheRunningProcessesEachReadOnce) {
    // The cache belongs to the caller and lives across the calls below, so their order matters:
    // each one starts from what the previous call left in it.
    std::map<std::int64_t, std::optional<Version>> seen;
    int reads = 0;
    // Gives a process whose reader counts its calls, so the test can tell a cached answer from a
    // new read. The count is captured by reference, the version by value.
    auto proc = [&reads](std::int64_t pid, std::optional<Version> v) {
        return rules::TraktorProcess{pid, [v, &reads] {
                                         ++reads;
                                         return v;
                                     }};
    };
    EXPECT_EQ(rules::traktor_version({}, seen), std::nullopt);
    EXPECT_TRUE(seen.empty());

    // Same triple from two builds; an unreadable one plays no part.
    EXPECT_EQ(
        rules::traktor_version({proc(10, Version{4, 2, 0}), proc(11, Version{4, 2, 0}), proc(12, std::nullopt)}, seen),
        (Version{4, 2, 0}));
    // The unreadable process was tried too, which makes three reads for three processes.
    EXPECT_EQ(reads, 3);
    // Known processes are not read again, an unreadable one included, whatever they would say now.
    EXPECT_EQ(rules::traktor_version({proc(10, Version{9, 9, 9}), proc(12, Version{3, 11, 1})}, seen),
              (Version{4, 2, 0}));
    EXPECT_EQ(reads, 3);
    // 10 and 12 are left. 11 was missing from the last list and was dropped, while 12 keeps its
    // entry though it holds no version; without that entry it would be read again on each call.
    EXPECT_EQ(seen.size(), 2u);
    // Two different versions open: none.
    EXPECT_EQ(rules::traktor_version({proc(10, {}), proc(20, Version{3, 11, 1})}, seen), std::nullopt);
    // Ended processes leave the cache.
    EXPECT_EQ(rules::traktor_version({proc(20, {})}, seen), (Version{3, 11, 1}));
    // 10 is gone and 20 remains. The version of 20 was stored by the call before, although that
    // call answered none, so the empty reader given here plays no part.
    EXPECT_EQ(seen.size(), 1u);
}

TEST(NameCache, NeverStoresEmptyAndClearsPastTwoHundred) {
    rules::NameCache cache;
    cache.store(1, QString());
    EXPECT_EQ(cache.find(1), std::nullopt);
    for (int pid = 1; pid <= 201; ++pid)
        cache.store(pid, QStringLiteral("p%1").arg(pid));
    // The limit is checked before a name goes in: storing the 201st finds 200 names, which is not
    // past the limit, so 201 is the largest size the cache reaches.
    EXPECT_EQ(cache.size(), 201);
    // This store finds 201 names, empties the cache and then adds its own, so the newest name is
    // kept.
    cache.store(500, QStringLiteral("new"));
    EXPECT_EQ(cache.size(), 1);
    EXPECT_EQ(cache.find(500), QStringLiteral("new"));
    EXPECT_EQ(cache.find(1), std::nullopt);
}

TEST(DecodeName, InvalidBytesBecomeReplacementCharacters) {
    // The byte 0xFF cannot occur in UTF-8, so it alone turns into U+FFFD and the text on both
    // sides survives. The length 11 is 7 + 1 + 3 bytes.
    EXPECT_EQ(rules::decode_name(QByteArray("Traktor\xff"
                                            "Pro",
                                            11)),
              QStringLiteral("Traktor\uFFFDPro"));
    // The explicit length puts the zero byte and "junk" into the array; without it QByteArray
    // would stop at the zero and the case would test nothing. The name ends at the first zero
    // byte.
    EXPECT_EQ(rules::decode_name(QByteArray("serato\0junk", 11)), QStringLiteral("serato"));
    EXPECT_EQ(rules::decode_name("\xd7\xa9\xd7\x9c"), QStringLiteral("של"));
}

// The text is lower-cased and split at each "+"; the last piece is the key and the rest are
// modifiers. Blanks stay, so "cmd + f" yields "cmd " and " f", and empty pieces stay too: "cmd+"
// has an empty key and "ctrl++f" an empty second modifier.
TEST(KeyNames, CombinationsSplitWithoutTrimming) {
    struct Case {
        const char *combo;
        QStringList mods;
        const char *key;
    } cases[] = {
        {"Cmd+F", {QStringLiteral("cmd")}, "f"},
        {"backspace", {}, "backspace"},
        {"cmd+", {QStringLiteral("cmd")}, ""},
        {"cmd + f", {QStringLiteral("cmd ")}, " f"},
        {"ctrl++f", {QStringLiteral("ctrl"), QString()}, "f"},
    };
    for (const Case &c : cases) {
        const auto got = rules::split_combo(QString::fromUtf8(c.combo));
        EXPECT_EQ(got.modifiers, c.mods) << c.combo;
        EXPECT_EQ(got.key, QString::fromUtf8(c.key)) << c.combo;
    }
}

TEST(KeyNames, AliasesShareOneKeyAndModifiersAreNotKeys) {
    const std::pair<const char *, const char *> same[] = {{"return", "enter"}, {"escape", "esc"}};
    for (auto [a, b] : same) {
        // Two unknown names would both give nullopt and compare equal, so the first must be known
        // before the comparison means anything.
        ASSERT_TRUE(rules::key_sym(QString::fromUtf8(a)));
        EXPECT_EQ(rules::key_sym(QString::fromUtf8(a)), rules::key_sym(QString::fromUtf8(b)));
    }
    EXPECT_NE(rules::key_sym(QStringLiteral("delete")), rules::key_sym(QStringLiteral("backspace")));
    const std::pair<const char *, const char *> mods[] = {{"cmd", "command"}, {"alt", "option"}, {"ctrl", "control"}};
    for (auto [a, b] : mods) {
        ASSERT_TRUE(rules::modifier_sym(QString::fromUtf8(a)));
        EXPECT_EQ(rules::modifier_sym(QString::fromUtf8(a)), rules::modifier_sym(QString::fromUtf8(b)));
    }
    // Names are matched exactly: "A" and "shift " are unknown, so callers have to pass lower-case
    // names without blanks, and a modifier's name is not accepted as a key.
    for (const char *bad : {"cmd", "shift", "f5", "", "A", "ab", "shift "})
        EXPECT_EQ(rules::key_sym(QString::fromUtf8(bad)), std::nullopt) << bad;
    EXPECT_EQ(rules::modifier_sym(QStringLiteral("super")), std::nullopt);
    // For plain letters and digits the key symbol equals the character code.
    EXPECT_EQ(rules::key_sym(QStringLiteral("a")), 0x61u);
    EXPECT_EQ(rules::key_sym(QStringLiteral("7")), 0x37u);

    // Keys of the global shortcut.
    const std::pair<const char *, std::optional<std::uint32_t>> shortcut_keys[] = {
        {"space", 0x20u}, {"tab", 0xff09u},      {"l", 0x6cu},          {"f1", 0xffbeu},
        {"f12", 0xffc9u}, {"f13", std::nullopt}, {"f01", std::nullopt}, {"return", std::nullopt}};
    // The shortcut's table is separate from key_sym's: it takes f1 to f12, which run from 0xffbe
    // to 0xffbe + 11 = 0xffc9, and refuses "return", which key_sym knows.
    for (auto [name, want] : shortcut_keys)
        EXPECT_EQ(rules::shortcut_key_sym(QString::fromUtf8(name)), want) << name;
}

TEST(ImageFromPixels, RowsWithPaddingKeepTheirStride) {
    // 3 x 2 pixels, rows 16 bytes apart (4 bytes of padding each).
    const int stride = 16;
    // 16 / 4 * 2 = 8 words, of which the fourth and the eighth are padding. The filler matches
    // none of the pixels, so a reader that ignored the stride would show it as pixel (0, 1).
    std::vector<std::uint32_t> words(stride / 4 * 2, 0xDEADBEEF);
    // Each word is alpha, red, green, blue from the highest byte down, the layout QImage::pixel
    // returns, so the two can be compared directly.
    const std::uint32_t px[2][3] = {{0xFF102030, 0xFF405060, 0xFF708090}, {0xFFA0B0C0, 0xFFD0E0F0, 0xFF010203}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            words[y * (stride / 4) + x] = px[y][x];
    QImage img = rules::image_from_pixels(reinterpret_cast<const unsigned char *>(words.data()), 3, 2, stride);
    std::fill(words.begin(), words.end(), 0); // the picture owns its own copy
    ASSERT_EQ(img.size(), QSize(3, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(img.pixel(x, y), px[y][x]) << x << "," << y;
}

TEST(CaptureToolArgs, RootWindowCroppedToTheRectangle) {
    // Edges become a size and an offset: 1100 - 0 by 850 - 50 at +0+50. The path stays one list
    // entry with its blank unquoted, since the arguments form a list and not a shell line.
    EXPECT_EQ(rules::capture_tool_args(Rect{0, 50, 1100, 850}, QStringLiteral("/tmp/x y.png")),
              (QStringList{QStringLiteral("-silent"), QStringLiteral("-window"), QStringLiteral("root"),
                           QStringLiteral("-crop"), QStringLiteral("1100x800+0+50"), QStringLiteral("+repage"),
                           QStringLiteral("png:/tmp/x y.png")}));
}
