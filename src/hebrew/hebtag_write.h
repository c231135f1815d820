#pragma once
// The song safety net: every tag write goes through `write_song`. A byte copy of the song and a
// journal are flushed to the data folder first, the sound-only fingerprint must be the same after
// the write, else the copy is put back; `recover` repairs writes cut by a crash at the next start.
// One song is never written by two threads at once, and no write starts while the repair runs.
#include "hebrew/hebtag_files.h"
#include "hebrew/hebtag_text.h"

#include <QString>

#include <exception>
#include <functional>

namespace velmora::hebrew::hebtag {

// What a write puts into the tags: a non-empty value replaces the tag; an empty one leaves it,
// unless `exact`, when it removes it (an undo puts back exactly what was there).
struct TagChange {
    Names names;
    bool exact = false;
};

// The one entry for tag writes: safety copy and journal flushed first, tags written, sound
// proven unchanged, else the song is put back (so is a WAV song whose failed write changed one
// of its two tag blocks). Throws WriteError (or the tag writer's error) on every failure; a
// return means the tags are written and the sound is the same.
void write_song(const QString &path, const TagChange &change, const QString &ext = {});

// Why a song's write failed, as the DJ reads it: a short Hebrew reason ("אין מקום פנוי בדיסק"),
// the system's where it gave one.
QString failure_reason(std::exception_ptr failure);

// Repairs songs whose write was cut and sweeps leftovers: a song whose sound changed is put
// back; a WAV song whose tag blocks were left half written gets the journal's names in both
// (or is put back when that fails). The number of songs repaired. Writes that start meanwhile
// wait until it has finished.
int recover();
// Marks the repair as under way before its thread starts, so that no write slips in first.
void repair_starting();

// Steps of a write, for crash-injection tests.
enum class WriteStep { CopyMade, JournalWritten, MidWrite, TagsWritten };
using StepHook = std::function<void(WriteStep, const QString &path)>;
void set_step_hook_for_test(StepHook hook);
// Replaces the tag writer (tests: a writer that damages the audio). Empty puts the real one back.
using TagWriter = std::function<void(const QString &path, const TagChange &change, const QString &kind)>;
void set_tag_writer_for_test(TagWriter writer);
// The real tag writer (TagLib, and the INFO list for WAV).
void write_tags(const QString &path, const TagChange &change, const QString &kind);

} // namespace velmora::hebrew::hebtag
