/*
 * Builds short tagged songs with command-line encoders and reads their sound and tags back through
 * ffmpeg and ffprobe. Every external program goes through run_tool, whose missing result becomes
 * an empty path, empty bytes or empty names in its callers. make_song synthesises a WAV source,
 * passes it to the encoder for the wanted kind and deletes it. The calls share no state besides
 * the files on disk.
 */
#include "support/audio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace velmora::test {

// Blocks the caller for up to 60 seconds. A program that cannot be started makes waitForFinished
// return false too, so a tool that is not installed looks the same as one that failed. After a
// timeout the QProcess destructor kills the child.
std::optional<QByteArray> run_tool(const QString &program, const QStringList &args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return p.readAllStandardOutput();
}

QString make_song(const QString &dir, const QString &stem, const QString &kind, const hebrew::hebtag::Names &n,
                  int tone) {
    QDir().mkpath(dir);
    const QString out = dir + '/' + stem + kind;
    // The extra suffix keeps source and result apart when the kind is itself ".wav":
    // song.source.wav is read while song.wav is written.
    const QString wav = dir + '/' + stem + ".source.wav";
    // The two sines go to the two channels, so left and right differ: a tone of 440 gives 440 Hz
    // and 660 Hz. The division is on integers, so 441 gives 661.
    if (!run_tool("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "0.6", "sine",
                          QString::number(tone), "sine", QString::number(tone * 3 / 2)}))
        return {};
    std::optional<QByteArray> ok;
    QStringList meta;
    // Only the ffmpeg kinds below (.m4a, .aiff, .wav) use this list; the other encoders have tag
    // options of their own.
    for (const auto &[key, value] : {std::pair{"title", n.title}, {"artist", n.artist}, {"album", n.album}})
        if (!value.isEmpty())
            meta << "-metadata" << QString(key) + "=" + value;
    if (kind == ".mp3") {
        QStringList args = {"--quiet", "-b", "128"};
        if (!n.title.isEmpty())
            args << "--tt" << n.title;
        if (!n.artist.isEmpty())
            args << "--ta" << n.artist;
        if (!n.album.isEmpty())
            args << "--tl" << n.album;
        if (!args.contains("--tt") && !args.contains("--ta") && !args.contains("--tl"))
            args << "--id3v2-only";
        ok = run_tool("lame", args + QStringList{wav, out});
    } else if (kind == ".flac") {
        QStringList args = {"-s", "-f"};
        for (const auto &[key, value] : {std::pair{"TITLE", n.title}, {"ARTIST", n.artist}, {"ALBUM", n.album}})
            if (!value.isEmpty())
                args << "-T" << QString(key) + "=" + value;
        ok = run_tool("flac", args + QStringList{"-o", out, wav});
    } else if (kind == ".ogg") {
        QStringList args = {"-Q"};
        if (!n.title.isEmpty())
            args << "-t" << n.title;
        if (!n.artist.isEmpty())
            args << "-a" << n.artist;
        if (!n.album.isEmpty())
            args << "-l" << n.album;
        ok = run_tool("oggenc", args + QStringList{"-o", out, wav});
    } else if (kind == ".m4a") {
        ok = run_tool("ffmpeg", QStringList{"-v", "error", "-y", "-i", wav, "-c:a", "aac", "-b:a", "96k"} + meta +
                                    QStringList{out});
    } else if (kind == ".aiff") {
        // ffmpeg writes an ID3v2 tag into AIFF only when asked to.
        ok = run_tool("ffmpeg",
                      QStringList{"-v", "error", "-y", "-i", wav, "-write_id3v2", "1"} + meta + QStringList{out});
    } else if (kind == ".wav") {
        ok = run_tool("ffmpeg",
                      QStringList{"-v", "error", "-y", "-i", wav} + meta + QStringList{"-c:a", "pcm_s16le", out});
    }
    // Removed whether or not the encoder succeeded. An unknown kind also gets here, with ok still
    // unset, and so returns the empty path.
    QFile::remove(wav);
    return ok ? out : QString();
}

// Two failed decodes compare equal, so a caller has to check for empty bytes before it compares
// sounds.
QByteArray pcm(const QString &path) {
    return run_tool("ffmpeg", {"-v", "error", "-i", path, "-f", "s16le", "-"}).value_or(QByteArray());
}

// Works in runs of at most 100 inputs: 250 paths take three runs, 0-99, 100-199 and 200-249. The
// results come in the order of the paths.
QList<QByteArray> pcm_many(const QStringList &paths) {
    QList<QByteArray> out;
    QTemporaryDir dir;
    for (qsizetype from = 0; from < paths.size(); from += 100) {
        const qsizetype to = std::min(paths.size(), from + 100);
        QStringList args = {"-v", "error", "-y"};
        for (qsizetype i = from; i < to; ++i)
            args << "-i" << paths[i];
        // The map index counts inputs within this run, while the file name counts over all paths:
        // path 100 is mapped as "0:a" but written to "100".
        for (qsizetype i = from; i < to; ++i)
            args << "-map" << QString::number(i - from) + ":a"
                 << "-f"
                 << "s16le" << dir.filePath(QString::number(i));
        // An output that was not written reads as empty bytes below, so the list keeps one element
        // per path.
        run_tool("ffmpeg", args);
        for (qsizetype i = from; i < to; ++i)
            out << file_bytes(dir.filePath(QString::number(i)));
    }
    return out;
}

hebrew::hebtag::Names probe_tags(const QString &path) {
    const std::optional<QByteArray> out =
        run_tool("ffprobe", {"-v", "error", "-show_entries", "format_tags:stream_tags", "-of", "json", path});
    hebrew::hebtag::Names n;
    if (!out)
        return n;
    const QJsonObject root = QJsonDocument::fromJson(*out).object();
    // Container tags come first and therefore win over stream tags; Ogg files carry their names on
    // the stream.
    QList<QJsonObject> tag_sets = {root.value("format").toObject().value("tags").toObject()};
    for (const QJsonValue &s : root.value("streams").toArray())
        tag_sets << s.toObject().value("tags").toObject();
    for (const QJsonObject &tags : tag_sets)
        for (auto it = tags.begin(); it != tags.end(); ++it) {
            const QString key = it.key().toLower();
            QString *slot = key == "title"    ? &n.title
                            : key == "artist" ? &n.artist
                            : key == "album"  ? &n.album
                                              : nullptr;
            // The first value that is not empty stays: a container title "A" is not replaced by a
            // stream title "B".
            if (slot && slot->isEmpty())
                *slot = it->toString();
        }
    return n;
}

// A file that cannot be opened and an empty file give the same answer.
QByteArray file_bytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates missing parent folders and replaces earlier content. The file is closed on return, so
// the bytes can be read back at once.
bool put_bytes(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace velmora::test
