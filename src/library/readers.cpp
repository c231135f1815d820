/*
 * Default bodies for the virtual reader methods: each ignores its arguments, reads no file and
 * returns an empty value, so a subclass overrides what it can really supply.
 */
#include "library/readers.h"

namespace velmora::library {

std::optional<QString> RekordboxReader::find_xml(const settings::Settings *) { return std::nullopt; }
ReaderTriple RekordboxReader::load(const QString &) { return {}; }

QStringList SeratoReader::find_dirs(const settings::Settings *) { return {}; }
std::optional<QString> SeratoReader::find_sqlite() { return std::nullopt; }
// Two empty stamps compare equal, so repeated calls show no change.
Stamp SeratoReader::stamp(const QStringList &) { return {}; }
Stamp SeratoReader::sqlite_stamp(const QString &) { return {}; }
ReaderTriple SeratoReader::load(const QStringList &, const std::optional<QString> &) { return {}; }

std::optional<QString> VirtualDjReader::find_home(const settings::Settings *) { return std::nullopt; }
Stamp VirtualDjReader::stamp(const QString &) { return {}; }
// Gives empty maps and history whatever the path, even a missing folder.
ReaderTriple VirtualDjReader::load(const QString &) { return {}; }

} // namespace velmora::library
