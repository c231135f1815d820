#pragma once
// Internals shared by the textutil source files.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velmora::text::detail {

constexpr char16_t ALEF = 0x05D0;
constexpr char16_t TAV = 0x05EA;
inline bool is_hebrew_letter(char16_t c) { return c >= ALEF && c <= TAV; }
inline bool is_ascii_letter(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_ascii_alnum(char16_t c) { return is_ascii_letter(c) || (c >= '0' && c <= '9'); }

// A Hebrew word: a maximal run of two or more letters alef..tav. Calls f(QStringView word) for
// each, left to right.
template <typename F> void for_each_hebrew_word(QStringView text, F &&f) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (!is_hebrew_letter(text[i].unicode())) {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        while (j < n && is_hebrew_letter(text[j].unicode()))
            ++j;
        if (j - i >= 2)
            f(text.mid(i, j - i));
        i = j;
    }
}

// The text cut at the separators between the parts of a name: content, separator, content, ...
// (odd length; views into text).
QList<QStringView> split_parts(QStringView text);

// The text with bidirectional controls (and their entity forms) and the Hebrew points and
// cantillation marks removed.
QString strip_marks(const QString &text);

// Trims the 29 white-space characters from both ends.
QString trimmed_space(const QString &text);

// Code-point reversal of a word (letters only, so no surrogates): used for word lookups.
QString reversed_word(QStringView word);

struct ViewHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view s) const { return std::hash<std::u16string_view>{}(s); }
};
// Learned word -> count. Looked up with views, so scoring allocates nothing per word.
using Vocab = std::unordered_map<std::u16string, int, ViewHash, std::equal_to<>>;

inline std::u16string_view view(QStringView s) {
    return {reinterpret_cast<const char16_t *>(s.data()), size_t(s.size())};
}
// The learned vocabulary in force (never null), or null while the calling thread ignores it.
std::shared_ptr<const Vocab> vocab_for_scoring();

} // namespace velmora::text::detail
