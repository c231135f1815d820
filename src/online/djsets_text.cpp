// Tracklists in the free text of video descriptions and comments.
#include "online/djsets.h"

#include "text/soundalike.h"
#include "text/unicode_classes.h"

#include <QRegularExpression>
#include <QTextDocumentFragment>

namespace velmora::online::djsets {

namespace {

// Finds tracklists in free text and turns their lines into song keys. parse_tracklist splits the
// text, passes each line through clean_line and keeps the longest run of lines that look like
// tracks; song_key then splits such a line with split_line into artist and title. The patterns for
// times and dashes are shared, so the test for a track and the later split agree on what a
// separator is. The functions keep no state apart from compiled patterns.
#define WS VELMORA_RX_WS
#define DIGIT "\\p{Nd}"

// Counts a surrogate pair as one, so the length limits in parse_tracklist hold for characters
// outside the basic plane too.
qsizetype code_points(const QString &s) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < s.size(); ++i)
        if (!s[i].isLowSurrogate())
            ++n;
    return n;
}

// One or more times at the start, in brackets or not, with the punctuation after them: "(1:02:03)
// - " is taken as a whole.
const QRegularExpression &ts_re() {
    static const QRegularExpression re(
        QStringLiteral("^" WS "*(?:\\(?" DIGIT "{1,2}:" DIGIT "{2}(?::" DIGIT "{2})?\\)?" WS "*)+[-–—.)|:]*" WS "*"));
    return re;
}

// The dash needs white space on at least one side, so a hyphen within a name does not split it.
const QRegularExpression &dash_re() {
    static const QRegularExpression re(QStringLiteral(WS "+[-–—]" WS "+|" WS "[-–—]|[-–—]" WS));
    return re;
}

QString trim_ws(const QString &s) {
    static const QRegularExpression re(QStringLiteral("^" WS "+|" WS "+$"));
    return QString(s).remove(re);
}

bool strip_char(QChar c) {
    switch (c.unicode()) {
    case u' ':
    case u'-':
    case u'\u2013':
    case u'\u2014':
    case u'\u2022':
    case u'*':
    case u'|':
    case u'\u00B7': return true;
    default: return false;
    }
}

} // namespace

// Text without "&" is returned unchanged, which spares most lines the costly HTML reader.
QString decode_entities(const QString &text) {
    if (!text.contains(QLatin1Char('&')))
        return text;
    // Markup characters are escaped first, so only the references are read as HTML.
    QString escaped = text;
    escaped.replace(QLatin1Char('<'), QLatin1String("&lt;")).replace(QLatin1Char('>'), QLatin1String("&gt;"));
    QString out = QTextDocumentFragment::fromHtml(escaped).toRawText();
    // The HTML reader folds white space; keep the text's own line breaks as they were.
    out.replace(QChar::ParagraphSeparator, QLatin1Char('\n')).replace(QChar::LineSeparator, QLatin1Char('\n'));
    return out;
}

// The order matters, as the time and the number are looked for only at the start. "12:45 3. Artist
// - Title | Label" loses "12:45 ", then "3. ", then all from the bar on, and leaves "Artist -
// Title". A number needs a dot, bracket or hyphen after it, so a name that begins with digits
// stays whole.
Cleaned clean_line(const QString &line) {
    static const QRegularExpression emoji(QStringLiteral(
        "[\\x{1F000}-\\x{1FAFF}\\x{2600}-\\x{27BF}\\x{2B00}-\\x{2BFF}\\x{FE0F}\\x{200D}\\x{266A}\\x{266B}]"));
    static const QRegularExpression num(QStringLiteral("^" WS "*" DIGIT "{1,3}" WS "*[.)\\-]" WS "+"));
    static const QRegularExpression bar(QStringLiteral(WS "+[|｜]" WS "+"));
    static const QRegularExpression end_time(QStringLiteral(
        "[\\x{9}-\\x{d}\\x{1c}-\\x{20}\\x{85}\\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}"
        "\\x{202f}\\x{205f}\\x{3000}\\-–—(\\[]*" DIGIT "{1,2}:" DIGIT "{2}(?::" DIGIT "{2})?[)\\]]?" WS "*$"));
    static const QRegularExpression spaces(QStringLiteral(WS "+"));

    QString s = decode_entities(line);
    // A space and not nothing, so that words joined only by an emoji stay apart.
    s.replace(emoji, QStringLiteral(" "));
    s = trim_ws(s);
    Cleaned out;
    const QRegularExpressionMatch ts =
        ts_re().match(s, 0, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
    out.had_ts = ts.hasMatch();
    if (out.had_ts)
        s.remove(0, ts.capturedLength());
    const QRegularExpressionMatch n = num.match(s);
    if (n.hasMatch())
        s.remove(0, n.capturedLength());
    const QRegularExpressionMatch b = bar.match(s);
    if (b.hasMatch())
        s.truncate(b.capturedStart());
    // A time at the end is removed but does not set had_ts; such a line still needs a dash to
    // count as a track.
    s.remove(end_time);
    s.replace(spaces, QStringLiteral(" "));
    qsizetype from = 0, to = s.size();
    while (from < to && strip_char(s[from]))
        ++from;
    while (to > from && strip_char(s[to - 1]))
        --to;
    out.s = s.mid(from, to - from);
    return out;
}

// A line is good when it has a leading time or a dash and no sign of a link, contact or credit.
// One doubtful short line inside a run is kept if a good one follows. Blank lines neither end a
// run nor count.
QStringList parse_tracklist(const QString &text) {
    static const QRegularExpression breaks(
        QStringLiteral("\\r\\n|[\\n\\r\\x{b}\\x{c}\\x{1c}-\\x{1e}\\x{85}\\x{2028}\\x{2029}]"));
    static const QRegularExpression not_track(
        QStringLiteral("https?://|www\\.|@|#|instagram|facebook|spotify|soundcloud|tiktok|youtube|להזמנות|קריינות|"
                       "צילום|עיצוב|עריכה|טלפון|" DIGIT "{3}-?" DIGIT "{7}|" DIGIT "{2,3}-" DIGIT "{3}-" DIGIT
                       "{4}|mixed by|mix by|all rights|כל הזכויות"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList best, run;
    bool odd = false;
    // An odd line that ends a run has no good line after it, so it is taken back. For good, good,
    // odd, good, odd, odd the run closes with four lines. On equal length the earlier run stays.
    const auto end_run = [&] {
        if (odd)
            run.removeLast();
        if (run.size() > best.size())
            best = run;
        run.clear();
        odd = false;
    };
    for (const QString &line : text.split(breaks)) {
        const Cleaned c = clean_line(line);
        if (c.s.isEmpty())
            continue;
        const qsizetype len = code_points(c.s);
        const bool bad = c.s.contains(not_track) || len > 120;
        const bool good = !bad && (c.had_ts || c.s.contains(dash_re())) && len >= 4;
        if (good) {
            run << c.s;
            odd = false;
        } else if (!run.isEmpty() && !bad && !odd && len <= 70) {
            run << c.s;
            odd = true;
        } else {
            end_run();
        }
    }
    end_run();
    return best.size() >= MIN_TRACKS ? best : QStringList();
}

// Splits at the first dash: "A - B - C" gives "A" and "B - C". If either side is empty, the artist
// is empty and the whole line is the title.
std::pair<QString, QString> split_line(const QString &s) {
    const QRegularExpressionMatch m = dash_re().match(s);
    if (m.hasMatch()) {
        const QString before = trim_ws(s.left(m.capturedStart()));
        const QString after = trim_ws(s.mid(m.capturedEnd()));
        if (!before.isEmpty() && !after.isEmpty())
            return {before, after};
    }
    return {QString(), trim_ws(s)};
}

// "PT1H2M3S" gives 3600 + 120 + 3 = 3723. Absent parts count as 0, and so does text that does not
// begin with "P".
qint64 iso_seconds(const QString &d) {
    static const QRegularExpression re(
        QStringLiteral("P(?:(" DIGIT "+)D)?T?(?:(" DIGIT "+)H)?(?:(" DIGIT "+)M)?(?:(" DIGIT "+)S)?"));
    const QRegularExpressionMatch m =
        re.match(d, 0, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
    if (!m.hasMatch())
        return 0;
    const auto number = [&](int group) {
        qint64 v = 0;
        for (QChar c : m.capturedView(group)) {
            v = v * 10 + c.digitValue();
            // With each part capped at 2^40, even the days times 86400 stay far below the limit of
            // qint64.
            if (v > (qint64(1) << 40))
                return qint64(1) << 40; // nonsense lengths stay finite
        }
        return v;
    };
    return number(1) * 86400 + number(2) * 3600 + number(3) * 60 + number(4);
}

SongKey song_key(const QString &text) {
    const auto [artist, title] = split_line(text);
    return {text::soundalike::skeleton(artist), text::soundalike::core(title), text};
}

#undef WS
#undef DIGIT

} // namespace velmora::online::djsets
