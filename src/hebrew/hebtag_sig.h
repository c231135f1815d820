#pragma once
// The sound-only fingerprint of a song: the same before and after a tag write when the audio is
// untouched.
#include <QByteArray>
#include <QString>

#include <optional>

namespace velmora::hebrew::hebtag {

// Sound-only fingerprint of a file of the given kind; none when its audio was not found. Throws
// when the file cannot be read.
std::optional<QByteArray> audio_sig(const QString &path, const QString &kind);
bool same_audio(const QString &a, const QString &b, const QString &kind);

} // namespace velmora::hebrew::hebtag
