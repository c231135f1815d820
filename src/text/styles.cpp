// The music-style table and the style recognisers.
#include "text/styles.h"
#include "text/textutil.h"

namespace velmora::text::styles {

namespace {

// Aliases and marking words are folded here because detect_style and tag_matches compare them
// directly with text in search form; an entry left with a capital or a final letter would not
// match.
Style make_style(const char16_t *name, std::initializer_list<const char16_t *> aliases,
                 std::initializer_list<const char16_t *> match, std::optional<std::pair<int, int>> bpm) {
    Style s;
    s.name = QString::fromUtf16(name);
    for (const char16_t *a : aliases)
        s.aliases.insert(text::normalize(QString::fromUtf16(a)));
    for (const char16_t *m : match)
        s.match.append(text::normalize(QString::fromUtf16(m)));
    s.bpm = bpm;
    return s;
}

std::vector<Style> build_styles() {
    using P = std::pair<int, int>;
    // Marking words may overlap between styles: a song tagged "tech house" matches the tech house
    // entry and also the plain "house" one.
    return {
        make_style(u"אפרו האוס", {u"afro house", u"afro", u"אפרו האוס", u"אפרו", u"אפרוהאוס"}, {u"afro"}, P{118, 127}),
        make_style(u"טכנו", {u"techno", u"טכנו"}, {u"techno"}, P{124, 133}),
        make_style(u"טראנס",
                   {u"trance", u"psy", u"psytrance", u"psy trance", u"טראנס", u"פסיי", u"פסי", u"פסייטראנס",
                    u"פסי טראנס", u"פסיי טראנס"},
                   {u"trance", u"psy"}, P{138, 155}),
        make_style(u"טק האוס", {u"tech house", u"techhouse", u"טק האוס"}, {u"tech house", u"techhouse"}, P{124, 128}),
        make_style(u"האוס", {u"house", u"האוס", u"deep house", u"דיפ האוס"}, {u"house"}, P{120, 128}),
        make_style(u"רגאטון", {u"reggaeton", u"רגאטון", u"רגטון", u"ראגטון"},
                   {u"reggaeton", u"regaeton", u"reggeaton", u"רגאטון", u"רגטון"}, P{88, 100}),
        make_style(u"היפ הופ", {u"hip hop", u"hiphop", u"rap", u"היפ הופ", u"היפהופ", u"ראפ"},
                   {u"hip hop", u"hiphop", u"rap"}, P{80, 100}),
        make_style(u"דראם אנד בייס", {u"drum and bass", u"drum n bass", u"dnb", u"דראם אנד בייס"},
                   {u"drum and bass", u"drum n bass", u"dnb"}, P{165, 178}),
        make_style(u"מזרחית", {u"mizrahi", u"mizrachi", u"מזרחית", u"מזרחי"},
                   {u"mizrahi", u"mizrachi", u"מזרחית", u"מזרחי"}, std::nullopt),
        make_style(u"חסידי", {u"hasidi", u"hasidic", u"chasidi", u"חסידי", u"חסידית", u"חסידיות"},
                   {u"hasidi", u"hasid", u"chasidi", u"חסידי", u"חסידית"}, std::nullopt),
    };
}

} // namespace

// Built during static initialisation, so no static initialiser in another source file may rely on
// it: the order between files is not fixed.
const std::vector<Style> STYLES = build_styles();

const Style *detect_style(const QString &query) {
    // The query as typed is tried before its layout swap. The swap takes the raw text, because
    // folding final letters first would change keys: "techno" typed in the Hebrew layout is
    // "אקבימם", and with its last letter folded it would swap back to "technn".
    for (const QString &candidate : {text::normalize(query), text::normalize(text::swap_layout(query))}) {
        if (candidate.isEmpty())
            continue;
        for (const Style &s : STYLES)
            if (s.aliases.contains(candidate))
                return &s;
    }
    return nullptr;
}

bool tag_matches(const Style &style, QStringView tag_hay) {
    for (const QString &word : style.match) {
        // A hit inside a word does not end the search: in " trap rap " the first "rap" follows a
        // "t", so the scan resumes one character on and accepts the second. Only the start is
        // checked, so "psy" also matches "psytrance", and a hit at index 0 does not count, hence
        // the leading space.
        for (qsizetype from = 0;;) {
            const qsizetype at = tag_hay.indexOf(word, from);
            if (at < 0)
                break;
            if (at > 0 && tag_hay[at - 1] == u' ')
                return true;
            from = at + 1;
        }
    }
    return false;
}

} // namespace velmora::text::styles
