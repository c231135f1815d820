/*
 * Pins the exact bytes the JSON writer produces and what the reader accepts, mostly by sending
 * values through write and parse. One fixture map serves the layout, independent parser and round
 * trip tests, and its expected text stands right after it, so the two must change together. A
 * refused text gives an empty optional, so the tests assert the result before they look inside it.
 * The later tests cover number spelling, the writer's options, surrogates, key order and
 * strictness.
 */
#include "core/jsonvalue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmora::core::jsonvalue;

namespace {

// A map in the shape of settings.json: known and unknown keys, Hebrew, a character beyond U+FFFF,
// nested lists and maps, empty ones, escapes and every kind of number.
Value fixture() {
    // The order of the entries matters, because the expected text lists the keys as they stand
    // here. The number -1001234 occurs both as a value and as a key, and as a key it must stay
    // quoted text.
    return Object{
        {"deck_a", Array{512, 384}},
        {"tg_chats", Array{Array{-1001234, QStringLiteral("שירים 🎧")}, Array{7, "b\"q\\"}}},
        {"tg_days_back_chat", Object{{"-1001234", 30}}},
        {"learned_spots", Object{}},
        {"sources_off", Array{}},
        {"popup_size", nullptr},
        {"swap", true},
        {"ratio", 0.5},
        {"big", 1e16},
        {"zz_unknown", Object{{"nested", Array{Object{}, Array{}, false, "tab\there\nline\x01\x7f"}}}},
    };
}

// A character beyond U+FFFF is written as two escapes: U+1F3A7 less 0x10000 is 0xF3A7, whose upper
// ten bits 0x3C give d83c and whose lower ten bits 0x3A7 give dfa7. The byte 0x7f is escaped
// although it is ASCII, empty lists and maps stay on one line, and no newline follows the last
// brace.
const char *const K_FIXTURE_TEXT = "{\n"
                                   "  \"deck_a\": [\n"
                                   "    512,\n"
                                   "    384\n"
                                   "  ],\n"
                                   "  \"tg_chats\": [\n"
                                   "    [\n"
                                   "      -1001234,\n"
                                   "      \"\\u05e9\\u05d9\\u05e8\\u05d9\\u05dd \\ud83c\\udfa7\"\n"
                                   "    ],\n"
                                   "    [\n"
                                   "      7,\n"
                                   "      \"b\\\"q\\\\\"\n"
                                   "    ]\n"
                                   "  ],\n"
                                   "  \"tg_days_back_chat\": {\n"
                                   "    \"-1001234\": 30\n"
                                   "  },\n"
                                   "  \"learned_spots\": {},\n"
                                   "  \"sources_off\": [],\n"
                                   "  \"popup_size\": null,\n"
                                   "  \"swap\": true,\n"
                                   "  \"ratio\": 0.5,\n"
                                   "  \"big\": 1e+16,\n"
                                   "  \"zz_unknown\": {\n"
                                   "    \"nested\": [\n"
                                   "      {},\n"
                                   "      [],\n"
                                   "      false,\n"
                                   "      \"tab\\there\\nline\\u0001\\u007f\"\n"
                                   "    ]\n"
                                   "  }\n"
                                   "}";

} // namespace

TEST(JsonWriter, FixedLayoutIsByteExact) {
    const QByteArray out = write(fixture());
    EXPECT_EQ(out.toStdString(), std::string(K_FIXTURE_TEXT));
    // Plain ASCII although the map holds Hebrew and an emoji.
    for (char c : out)
        ASSERT_LT(static_cast<unsigned char>(c), 0x80);
}

TEST(JsonWriter, IndependentParserReadsTheSameValues) {
    QJsonParseError err;
    // Qt's parser is the second opinion here: a mistake that write and parse shared would pass the
    // round trip test but not this one.
    const QJsonDocument doc = QJsonDocument::fromJson(write(fixture()), &err);
    ASSERT_EQ(err.error, QJsonParseError::NoError) << err.errorString().toStdString();
    const QJsonObject o = doc.object();
    EXPECT_EQ(o.value("tg_chats").toArray().at(0).toArray().at(1).toString(), QStringLiteral("שירים 🎧"));
    EXPECT_EQ(o.value("tg_chats").toArray().at(1).toArray().at(1).toString(), QStringLiteral("b\"q\\"));
    EXPECT_EQ(o.value("zz_unknown").toObject().value("nested").toArray().at(3).toString(),
              QStringLiteral("tab\there\nline\x01\x7f"));
    EXPECT_EQ(o.value("big").toDouble(), 1e16);
    EXPECT_TRUE(o.value("popup_size").isNull());
    EXPECT_TRUE(o.value("learned_spots").toObject().isEmpty());
}

TEST(JsonWriter, RoundTripKeepsKindsAndOrder) {
    const std::optional<Value> back = parse(write(fixture()));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, fixture());
    // The kinds are checked as well as the values: 0.5 must come back as a double and 512 as an
    // integer.
    EXPECT_TRUE(back->object()->value("ratio").is_double());
    EXPECT_TRUE(back->object()->value("deck_a").to_array()[0].is_int());
}

TEST(JsonWriter, FloatsInShortestFormWithPointOrExponent) {
    // A finite double gets the fewest digits that read back to the same value, with a point or an
    // exponent so that 1.0 does not return as an integer. The exponent form begins at 1e16 and
    // below 0.0001: 1e15 is written out in full, while 0.00001 becomes 1e-05, with at least two
    // exponent digits.
    const struct {
        double value;
        const char *text;
    } cases[] = {
        {1.0, "1.0"},
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {123.456, "123.456"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {1.5e-7, "1.5e-07"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {5e-324, "5e-324"},
        {2.0 / 3.0, "0.6666666666666666"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(write(Value(c.value)).toStdString(), c.text) << c.text;
        // Parses the row's own text rather than the writer's output, so the reader has to accept
        // Infinity and -Infinity too.
        const std::optional<Value> back = parse(c.text);
        ASSERT_TRUE(back) << c.text;
        // Since -0.0 compares equal to 0.0, only the text comparison above notices a lost sign.
        EXPECT_EQ(back->to_double(), c.value) << c.text;
    }
    // Kept out of the table because NaN is not equal to itself, so the comparison after parsing
    // could not succeed.
    EXPECT_EQ(write(Value(std::nan(""))), "NaN");
}

TEST(JsonWriter, CompactAndNonAsciiOptions) {
    const Value v = Object{{"a", Array{1, QStringLiteral("שלום 🎧")}}, {"b", Object{}}};
    WriteOptions compact;
    // An indent of -1 puts everything on one line, but the spaces after commas and colons remain
    // until the separators are replaced, as the second set of options does.
    compact.indent = -1;
    EXPECT_EQ(write(v, compact).toStdString(),
              "{\"a\": [1, \"\\u05e9\\u05dc\\u05d5\\u05dd \\ud83c\\udfa7\"], \"b\": {}}");
    WriteOptions utf8;
    utf8.indent = -1;
    utf8.ascii = false;
    utf8.item_separator = QStringLiteral(",");
    utf8.key_separator = QStringLiteral(":");
    EXPECT_EQ(QString::fromUtf8(write(v, utf8)), QStringLiteral("{\"a\":[1,\"שלום 🎧\"],\"b\":{}}"));
}

// A surrogate without its partner has no UTF-8 form; both layouts must write something the reader
// gives back unchanged, while a proper pair stays raw UTF-8 in the non-ASCII layout.
TEST(JsonWriter, LoneSurrogatesRoundTripInBothLayouts) {
    WriteOptions utf8;
    utf8.indent = -1;
    utf8.ascii = false;
    // In the row dfa7 d83c the halves stand in the wrong order, low before high, so they form no
    // pair and each is escaped. The last row is a proper pair and comes out as its four UTF-8
    // bytes.
    const struct {
        QString text;
        const char *utf8_form;
    } cases[] = {
        {QString(QChar(char16_t(0xdc00))), "\"\\udc00\""},
        {QString(QChar(char16_t(0xd83c))), "\"\\ud83c\""},
        {QStringLiteral("a") + QChar(char16_t(0xd83c)) + QStringLiteral("b"), "\"a\\ud83cb\""},
        {QString(QChar(char16_t(0xdfa7))) + QChar(char16_t(0xd83c)), "\"\\udfa7\\ud83c\""},
        {QStringLiteral("🎧"), "\"\xf0\x9f\x8e\xa7\""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(write(Value(c.text), utf8).toStdString(), c.utf8_form);
        for (const WriteOptions &options : {WriteOptions{}, utf8}) {
            const std::optional<Value> back = parse(write(Value(c.text), options));
            ASSERT_TRUE(back) << c.utf8_form;
            EXPECT_EQ(back->to_string(), c.text) << c.utf8_form;
        }
    }
}

TEST(JsonReader, KeepsFileOrderAndLastValueOfRepeatedKey) {
    // The repeated z keeps its first place but takes its last value, so it is listed before a and
    // holds 3.
    const std::optional<Value> v = parse(R"({"z": 1, "a": {"y": [], "b": 2}, "z": 3, "m": null})");
    ASSERT_TRUE(v && v->is_object());
    QStringList keys;
    for (const auto &[k, _] : *v->object())
        keys << k;
    EXPECT_EQ(keys, (QStringList{"z", "a", "m"}));
    EXPECT_EQ(v->object()->value("z"), Value(3));
    QStringList inner;
    const Value a = v->object()->value("a");
    for (const auto &[k, _] : *a.object())
        inner << k;
    EXPECT_EQ(inner, (QStringList{"y", "b"}));
}

TEST(JsonReader, ValuesAndEscapes) {
    // The second number is the largest signed 64-bit integer and must stay exact, while
    // 18446744073709551616 is 2 to the power 64 and no longer fits. The exponent makes 1E2 a
    // double although its value is whole, whereas -0 has neither point nor exponent and stays an
    // integer.
    const std::optional<Value> v =
        parse("[\"\\u05e9\\ud83c\\udfa7\\/\\b\", 9223372036854775807, -0, 1E2, 18446744073709551616, true]");
    ASSERT_TRUE(v);
    const Array a = v->to_array();
    ASSERT_EQ(a.size(), 6u);
    EXPECT_EQ(a[0].to_string(), QStringLiteral("ש🎧/\b"));
    EXPECT_EQ(a[1], Value(qint64(9223372036854775807LL)));
    EXPECT_TRUE(a[2].is_int());
    EXPECT_EQ(a[3], Value(100.0));
    EXPECT_TRUE(a[4].is_double()); // beyond 64 bits: the nearest float
    EXPECT_EQ(a[5], Value(true));
}

TEST(JsonReader, RejectsWhatIsNotJson) {
    // Beside cut-off text, stray commas and malformed numbers, the list holds things a lenient
    // reader might let through: a raw tab inside a string, single quotes, a byte order mark, and
    // invalid UTF-8 such as c3 followed by 28, a lead byte without its continuation byte.
    const QByteArray bad[] = {
        "",
        " ",
        "{",
        "[1,]",
        "{\"a\":1,}",
        "01",
        "1 2",
        "tru",
        "\"a\tb\"",
        "{'a': 1}",
        "[1 2]",
        "{\"a\" 1}",
        "\"\\x41\"",
        "\"\\u12\"",
        "-",
        "1.",
        ".5",
        "1e",
        "\xef\xbb\xbf{\"a\": 1}",
        "\"\xff\"",
        "\"\xc3\x28\"",
        "[\"unterminated",
    };
    for (const QByteArray &text : bad)
        EXPECT_FALSE(parse(text)) << text.toStdString();
    // Nesting deeper than any file of ours is refused instead of exhausting the stack.
    EXPECT_FALSE(parse(QByteArray(100000, '[') + QByteArray(100000, ']')));
}

TEST(JsonObject, InsertKeepsFirstPlace) {
    Object o{{"a", 1}, {"b", 2}};
    // Inserting under a present key replaces the value where it stands; only a new key such as c
    // goes to the end.
    o.insert("a", 3);
    o.insert("c", 4);
    EXPECT_EQ(write(Value(o), {-1}), "{\"a\": 3, \"b\": 2, \"c\": 4}");
    EXPECT_TRUE(o.remove("b"));
    // The first remove took the key out, so the second finds nothing and reports false.
    EXPECT_FALSE(o.remove("b"));
    // A missing key reads as a null value, so the result alone does not tell it from a stored
    // null.
    EXPECT_EQ(o.value("missing"), Value());
}
