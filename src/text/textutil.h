#pragma once
// Text helpers shared by the library, the search, the search window and the Hebrew tag tools:
// the search form of a text, the keyboard-layout swap, Hebrew stored backwards (detection and
// repair, with word directions learned from the library), and the clean-up of shown names.
//
// Every function here is pure apart from the learned vocabulary, and may run on any thread.
#include <QString>
#include <QStringList>
#include <QStringView>

namespace velmora::text {

// ---- Search form and layout swap -------------------------------------------------------------

// The folded form in which names, tags and queries are compared: lower case, accents and
// Hebrew points dropped, final letters folded, every run of separators turned into one space,
// the ends trimmed. A null or empty text gives the empty text.
QString normalize(const QString &text);

// True when the text holds a Hebrew letter (alef to tav, final forms included).
bool has_hebrew(QStringView text);

// The text without white space (the 29 characters of is_space) at either end.
QString trim_space(const QString &text);

// The text as the same keys give it in the other keyboard layout (English <-> Hebrew). Not folded.
QString swap_layout(const QString &text);

// True for one of the 29 white-space characters.
constexpr bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// ---- Hebrew stored backwards -----------------------------------------------------------------

// Evidence that a text reads backwards (visual order) or normally.
struct Evidence {
    int backwards = 0;
    int normal = 0;
    friend bool operator==(const Evidence &, const Evidence &) = default;
};

// Whether the text holds Hebrew stored backwards. Null or empty gives false.
bool is_visual_hebrew(const QString &text);
// The text in reading order, for display and matching only. A null or empty text comes back as
// it came; a text without Hebrew comes back unchanged.
QString fix_visual(const QString &text);

// Building blocks of the direction judgement (also used by the learned vocabulary).
Evidence score(QStringView text);                // letter forms, common words and learned words
Evidence base_score(QStringView text);           // letter forms and common words only
QString reverse_visual(QStringView text);        // characters reversed, brackets mirrored, Latin runs kept
QStringList segments(const QString &text);       // content parts between separators, empty ones kept
QStringList split_segments(const QString &text); // content, separator, content, ... (odd length)

// ---- Learned word direction --------------------------------------------------------------------

// Learns the reading direction of Hebrew words from the library's names (titles, artists, file
// names; null or empty entries are skipped) and publishes the result for every thread.
void learn_vocab(const QStringList &texts);

// While an object returned by without_vocab() lives, the calling thread judges direction by
// spelling alone. Scopes nest; other threads are not affected.
class [[nodiscard]] VocabScope {
public:
    VocabScope();
    ~VocabScope();
    VocabScope(const VocabScope &) = delete;
    VocabScope &operator=(const VocabScope &) = delete;

private:
    bool m_saved;
};
VocabScope without_vocab();

// Number of times the learned vocabulary holds the word (0 when absent); for diagnostics and tests.
int vocab_count(const QString &word);

// The way to show a tag (title, artist, album) so that it matches a reference known to read
// correctly (the track's repaired file name).
QString orient_like(const QString &raw, const QString &ref);

// ---- Display clean-up --------------------------------------------------------------------------

// Removes download-site junk and bit rates, doubled dashes and doubled spaces from a shown name.
QString clean_display(const QString &text);
// True when the name is the plain version of a song rather than a remix, edit, bootleg, ...
bool is_regular(const QString &text);

} // namespace velmora::text
