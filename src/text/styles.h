#pragma once
// Music styles: the style table, recognising a query that names a style, and matching a song's
// folder, playlist and genre words against a style.
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <utility>
#include <vector>

namespace velmora::text::styles {

struct Style {
    QString name;                           // Hebrew display name, the style's key
    QSet<QString> aliases;                  // whole queries that name the style, in search form
    QStringList match;                      // marking words, in search form, in table order
    std::optional<std::pair<int, int>> bpm; // typical tempo range (lowest, highest)
};

// The ten styles, in table order. Built once, only read afterwards.
extern const std::vector<Style> STYLES;

// The style that the whole query names (typed in either keyboard layout), or nullptr.
// The pointer refers into STYLES.
const Style *detect_style(const QString &query);

// True when a marking word of the style begins a word of `tag_hay` (a text in search form with
// one space added at each end).
bool tag_matches(const Style &style, QStringView tag_hay);

} // namespace velmora::text::styles
