#pragma once
// Songs for the Hebrew tag tests, made with Debian's tools (sox, lame, flac, oggenc, ffmpeg),
// their decoded sound (ffmpeg, signed 16-bit PCM) and their tags as ffprobe reads them.
#include "hebrew/hebtag_files.h"
#include "hebrew/hebtag_registry.h"
#include "hebrew/hebtag_text.h"
#include "test_env.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace velmora::test {

// The kinds made by make_song.
inline const QStringList SONG_KINDS = {".mp3", ".wav", ".flac", ".ogg", ".m4a", ".aiff"};

// Runs a program; its standard output, or none when it failed.
std::optional<QByteArray> run_tool(const QString &program, const QStringList &args);

// A short song of the kind (".mp3", ...) at dir/stem+kind, tagged with the names (empty ones
// left out); `tone` varies the sound. Empty text when a tool failed.
QString make_song(const QString &dir, const QString &stem, const QString &kind, const hebrew::hebtag::Names &names,
                  int tone = 440);
// The decoded sound, signed 16-bit little-endian; empty when ffmpeg could not decode the file.
QByteArray pcm(const QString &path);
// The decoded sound of many files with one ffmpeg run (its start-up is the slow part).
QList<QByteArray> pcm_many(const QStringList &paths);
// Title, artist and album as ffprobe reads them (container or stream tags, any letter case).
hebrew::hebtag::Names probe_tags(const QString &path);

// A private home (so a data folder of its own) and a registry read afresh from it.
class HebrewHome {
public:
    HebrewHome() { hebrew::hebtag::reset_registry_for_test(); }
    ~HebrewHome() { hebrew::hebtag::reset_registry_for_test(); }
    QString data(const QString &name) const { return hebrew::hebtag::data_path(name); }
    QString music() const { return m_home.path() + "/Music"; }

private:
    TempHome m_home;
};

QByteArray file_bytes(const QString &path);
bool put_bytes(const QString &path, const QByteArray &bytes);

} // namespace velmora::test
