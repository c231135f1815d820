// Sound-alike keys: the worked tables of skeleton and core, and the sound-alike test.
#include "text/soundalike.h"

#include <gtest/gtest.h>

using namespace velmora::text::soundalike;

namespace {

struct KeyCase {
    QString text, skeleton, core;
};

TEST(SoundAlike, Keys) {
    const KeyCase cases[] = {
        {"Yam Kachol", "m kl", "m kl"},
        {u"ים כחול"_qs, "m kl", "m kl"},
        {"Shir Chadash (Club Remix)", "sr kds", "sr kds"},
        {u"שיר חדש"_qs, "sr kds", "sr kds"},
        {"Shir Chadash - Extended Mix", "sr kds kstnd mks", "sr kds"},
        {"Shir Chadash MASTER sof", "sr kds mstr sp", "sr kds"},
        {"Shir Chadash_v2", "sr kds", "sr kds"},
        {"Jazz", "gz", "gz"},
        {u"ג'אז"_qs, "gz", "gz"},
        {"Cinema", "snm", "snm"},
        {"Ceci", "sk", "sk"},
        {"Cyber", "kbr", "kbr"},
        {"Chen", "kn", "kn"},
        {"Schnell", "snl", "snl"},
        {"Watch", "s", "s"},
        {"Xavi", "ks", "ks"},
        {"Blitz", "bls", "bls"},
        {"Track 2024", "trk", "trk"},
        {"", "", ""},
        {"2024", "", ""},
        {"DJ2000", "g", "g"},
        {"Oy a", "", ""},
        {"Tov", "t", "t"},
        {u"טוב"_qs, "tb", "tb"},
        {"Kelev", "kl", "kl"},
        {u"כלב"_qs, "klb", "klb"},
        {"Mama", "m", "m"},
        {"Abba", "b", "b"},
        {u"אבא"_qs, "b", "b"},
        {u"Xמילה"_qs, "ml", "ml"},
        {"Don't", "dnt", "dnt"},
        {u"Don\u2019t"_qs, "dn t", "dn t"},
        {u"ג\u05F3אז"_qs, "g z", "g z"},
        {u"שָׁלוֹם"_qs, "s l m", "s m"},
        {u"שלום"_qs, "slm", "slm"},
        // a title word whose key is a generic key is dropped from the title key only
        {"Love", "l", ""},
        {"Max", "mks", ""},
        {"Road", "rd", ""},
        {"Tour", "tr", ""},
        {"Seat", "st", ""},
        {"Yam Kachol [Live] {Edit}", "m kl", "m kl"},
        {"(Intro) Yam Kachol", "m kl", "m kl"},
        {"Yam (Kachol", "m kl", "m kl"},
        {"Yam Kachol (Remix (Club))", "m kl", "m kl"},
        {"Yam Kachol Final Final", "m kl pnl pnl", "m kl"},
        {"Yam Kachol-new-", "m kl n", "m kl"},
        {"Yam Kachol V2", "m kl", "m kl"},
        {u"Yam Kachol – final"_qs, "m kl pnl", "m kl"},
        {"Yam Kachol - Newer", "m kl nr", "m kl nr"},
        {"Final", "pnl", "pnl"},
        {"Yam Kachol - Final (Club Mix)", "m kl pnl", "m kl"},
        {u"שיר חדש מאסטר סופי"_qs, "sr kds mstr sp", "sr kds"},
        {"RMX", "rmks", ""},
        {u"רמיקס"_qs, "rmks", ""},
    };
    for (const KeyCase &c : cases) {
        EXPECT_EQ(skeleton(c.text), c.skeleton) << c.text.toStdString();
        EXPECT_EQ(core(c.text), c.core) << c.text.toStdString();
    }
}

TEST(SoundAlike, SameSong) {
    struct Case {
        QString ra, rt, a, t;
        bool same;
    };
    const Case cases[] = {
        {"m kl", "m kl", "m kl", "m kl", true},
        {"sr", "sr kds", "sr", "srkds", true},            // spaces in the title are ignored
        {"", "", "m kl", "m kl", false},                  // empty title key
        {"m", "kl", "m", "kl", true},                     // short title, same artist
        {"m", "kl", "n", "kl", false},                    // short title, another artist
        {"", "kl", "", "kl", false},                      // short title needs an artist
        {"ab", "sr kdst mlk", "ab", "sr kdst mlr", true}, // close titles
        {"ab", "sr kds", "ab", "pl mtr", false},          // other titles
        {"m kl", "sr kds", "n tr", "sr kds", false},      // other artists
        {"", "sr kds", "m kl", "sr kds", true},           // no artist key: long enough title
        {"", "srk", "m kl", "srk", false},                // no artist key: too short a title
        {"m kl", "srk", "", "srk", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(same_song(c.ra, c.rt, c.a, c.t), c.same) << c.ra.toStdString() << "|" << c.rt.toStdString() << " vs "
                                                           << c.a.toStdString() << "|" << c.t.toStdString();
}

} // namespace
