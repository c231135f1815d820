// The Traktor form of a text (Hebrew runs reversed in place) and the readings every Hebrew
// operation on a song starts from: its names, its file name as a reference, the question.
#include "hebrew/hebtag_text.h"

#include "library/tagreader.h"
#include "text/textutil.h"
#include "text/unicode_classes.h"

#include <QRegularExpression>

namespace velmora::hebrew::hebtag {

namespace {

constexpr bool is_heb_letter(char32_t c) { return c >= 0x05D0 && c <= 0x05EA; }
constexpr bool is_ascii_alnum(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

char32_t mirror(char32_t c) {
    switch (c) {
    case '(': return ')';
    case ')': return '(';
    case '[': return ']';
    case ']': return '[';
    case '{': return '}';
    case '}': return '{';
    case '<': return '>';
    case '>': return '<';
    default: return c;
    }
}

constexpr std::pair<char32_t, char32_t> PAIRS[] = {{'(', ')'}, {'[', ']'}, {'{', '}'}, {'<', '>'}};

// Anything but white space as this system defines it, for the patterns below.
const QString NONSPACE = QStringLiteral("[^\\x{9}-\\x{D}\\x{1C}-\\x{20}\\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{"
                                        "2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}]");

// A leading track number ("01. ", "7 - ", "05_") or bracket tag ("[Hits 2024] - "). A number is
// taken only when a separator follows it and then the rest of the name, not a digit: "10.000
// Nights" keeps its title.
const QRegularExpression &junk_prefix() {
    static const QRegularExpression re(
        QStringLiteral("^%1*(?:\\p{Nd}{1,3}%1*[.\\-_)](?!\\p{Nd})%1*(?=%2)|\\[[^\\]]*\\]%1*-?%1*)")
            .arg(QStringLiteral(VELMORA_RX_WS), NONSPACE));
    return re;
}

QString file_name(const QString &path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

// (stem, extension) of a file name; dots at its very start do not count.
std::pair<QString, QString> split_name(const QString &name) {
    qsizetype lead = 0;
    while (lead < name.size() && name[lead] == QLatin1Char('.'))
        ++lead;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < lead || dot <= 0)
        return {name, QString()};
    return {name.left(dot), name.mid(dot)};
}

QString stem_without_prefix(const QString &path) {
    QString stem = split_name(file_name(path)).first;
    return stem.remove(junk_prefix());
}

} // namespace

QString flip(const QString &text) {
    const QList<uint> cps = text.toUcs4();
    const qsizetype n = cps.size();
    QList<uint> out;
    out.reserve(n);
    qsizetype pos = 0, i = 0;
    while (i < n) {
        if (!is_heb_letter(cps[i])) {
            ++i;
            continue;
        }
        qsizetype s = i, last = i;
        qsizetype j = i + 1;
        for (; j < n && !is_ascii_alnum(cps[j]); ++j)
            if (is_heb_letter(cps[j]))
                last = j;
        qsizetype e = last + 1;
        const qsizetype run_start = s, run_end = e;
        for (const auto &[open, close] : PAIRS) {
            int opens = 0, closes = 0;
            for (qsizetype k = run_start; k < run_end; ++k) {
                opens += cps[k] == open;
                closes += cps[k] == close;
            }
            if (opens > closes && e < n && cps[e] == close)
                ++e;
            else if (closes > opens && s > pos && cps[s - 1] == open)
                --s;
        }
        for (qsizetype k = pos; k < s; ++k)
            out.append(cps[k]);
        for (qsizetype k = e; k > s; --k)
            out.append(mirror(cps[k - 1]));
        pos = e;
        i = e;
    }
    for (qsizetype k = pos; k < n; ++k)
        out.append(cps[k]);
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(out.constData()), out.size());
}

QString untraktor(const QString &text) {
    if (text.isEmpty() || !text::has_hebrew(text))
        return text;
    return flip(text);
}

QString to_traktor(const QString &text, const QString &ref) {
    if (text.isEmpty() || !text::has_hebrew(text))
        return text;
    const QString flipped = flip(text);
    if (!ref.isEmpty()) {
        if (ref.contains(text))
            return flipped;
        if (ref.contains(flipped))
            return text;
    }
    if (text::is_visual_hebrew(text))
        return text;
    return flipped;
}

bool Names::any_hebrew() const {
    return text::has_hebrew(title) || text::has_hebrew(artist) || text::has_hebrew(album);
}

QString kind_of(const QString &path) { return split_name(file_name(path)).second.toLower(); }

Names read_names(const QString &path, const QString &ext) {
    // Both tag blocks of a WAV song from one moment: no write of the song in between.
    const library::SongLock song(path);
    const library::TagMap tags = library::read_tags(path);
    Names n{tags.title.value_or(QString()), tags.artist.value_or(QString()), tags.album.value_or(QString())};
    const QString kind = ext.isEmpty() ? kind_of(path) : ext;
    if ((kind == QLatin1String(".wav") || kind == QLatin1String(".wave")) &&
        (n.title.isEmpty() || n.artist.isEmpty() || n.album.isEmpty())) {
        const QMap<QString, QString> info = library::read_riff_info(path);
        if (n.title.isEmpty())
            n.title = info.value(QStringLiteral("title"));
        if (n.artist.isEmpty())
            n.artist = info.value(QStringLiteral("artist"));
        if (n.album.isEmpty())
            n.album = info.value(QStringLiteral("album"));
    }
    return n;
}

std::pair<QString, QString> from_filename(const QString &path) {
    const QString stem = text::fix_visual(text::trim_space(stem_without_prefix(path)));
    const qsizetype at = stem.indexOf(QStringLiteral(" - "));
    if (at < 0)
        return {QString(), stem};
    return {text::trim_space(stem.left(at)), text::trim_space(stem.mid(at + 3))};
}

QString ref_text(const QString &path) { return text::fix_visual(stem_without_prefix(path)); }

bool needs_question(const QString &path) {
    if (text::has_hebrew(file_name(path)))
        return true;
    return read_names(path).any_hebrew();
}

} // namespace velmora::hebrew::hebtag
