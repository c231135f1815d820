#pragma once
// The registry of reversed songs and the queue of names for Traktor's collection.
//
// The registry is an immutable object replaced whole on each change and published to the library
// (`library::set_reversed_registry`); its file and the Traktor queue change under one short lock
// that no caller holds across a song's write. Every operation may run on any thread.
#include "hebrew/hebtag_text.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace velmora::hebrew::hebtag {

// Key of a path in both files: the library's path_key.
QString key_of(const QString &path);

// One registry entry: the three texts written (title, artist, album), or none when the song is
// known to be reversed but the texts were not recorded.
using Entry = std::optional<QStringList>;

bool was_reversed(const QString &path);
// The tag in normal reading order when the system wrote it; none otherwise.
std::optional<QString> display_tag(const QString &path, const QString &text);
// The song's entry; none when the song is not registered.
std::optional<Entry> registry_entry(const QString &path);
// Sets (or with none removes) one song's entry and saves the registry. Throws on a failed save
// (the change stays in memory and reaches the disk with the next save).
void set_registry(const QString &path, const std::optional<QStringList> &written);
// Changes many entries at once and saves once: each pair (path, entry or none to remove). With
// `save` false the change is published at once and reaches the disk with the next save.
void set_registry_many(const QList<std::pair<QString, std::optional<Entry>>> &changes, bool save = true);
// Publishes the registry to the library (loads it on first use).
void install_registry();
// Forgets the registry held in memory (tests: a fresh data folder).
void reset_registry_for_test();

struct QueueRecord {
    QString path, title, artist, album;
    bool operator==(const QueueRecord &) const = default;
};
// Queues one song's names for Traktor's collection, replacing an earlier record of the song.
void queue_for_traktor(const QString &path, const Names &names);
// Queues many records in one read-change-save.
void queue_many(const QList<QueueRecord> &records);
int pending_count();

} // namespace velmora::hebrew::hebtag
