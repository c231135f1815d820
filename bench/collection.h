#pragma once
// A DJ's collection made up for the benchmarks: Traktor's collection.nml of n songs as Traktor
// writes it (about 1 KB an entry, a fifth of the titles in Hebrew, 1800 folders of genre and
// album, one playlist of 1000 songs), and, when asked, an empty file at every song's path.
//
// The songs lie under <home>/Music on the disk named "Macintosh HD", whose entry in the volumes
// folder <root>/Volumes links to "/": set_volume_bases({volumes_dir(root)}) makes Traktor's paths
// the files' own.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace velmora::bench {

inline const char *const HEBREW_WORDS[] = {"שיר", "אהבה", "לילה", "ים", "שמש", "חלום", "רקוד", "עולם"};
inline const char *const LATIN_WORDS[] = {"Night",  "Drive", "Love", "Deep",     "House",
                                          "Summer", "Dream", "Fire", "Tomorrow", "Heart"};

inline QString song_title(int i) {
    if (i % 5 == 0)
        return QString::fromUtf8(HEBREW_WORDS[i % 8]) + u' ' + QString::fromUtf8(HEBREW_WORDS[(i / 8) % 8]);
    QString t = QString::fromLatin1(LATIN_WORDS[i % 10]) + u' ' + QString::fromLatin1(LATIN_WORDS[(i / 10) % 10]);
    if (i % 7 == 0)
        t += QStringLiteral(" (Extended Mix)");
    return t;
}
inline QString song_artist(int i) { return QStringLiteral("Artist %1").arg(i % 3000); }
inline QString song_path(const QString &music, int i) {
    return music + QStringLiteral("/Genre %1/Album %2/%3 %4 - %5.mp3")
                       .arg(i % 40)
                       .arg(i % 900)
                       .arg(i)
                       .arg(song_artist(i), song_title(i));
}

inline QString volumes_dir(const QString &root) { return root + QStringLiteral("/Volumes"); }

// The volumes folder with the start-up disk's entry.
inline void make_volumes(const QString &root) {
    QDir().mkpath(volumes_dir(root));
    QFile::link(QStringLiteral("/"), volumes_dir(root) + QStringLiteral("/Macintosh HD"));
}

// Traktor's collection of n songs under music, in Traktor's folder of home; its path.
inline QString write_collection(const QString &home, const QString &music, int n) {
    const QString dir = home + QStringLiteral("/Documents/Native Instruments/Traktor 4.4.2");
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/collection.nml");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return path;
    f.write("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n<NML VERSION=\"19\"><HEAD "
            "COMPANY=\"www.native-instruments.com\" PROGRAM=\"Traktor\"></HEAD>\n"
            "<COLLECTION ENTRIES=\"" +
            QByteArray::number(n) + "\">");
    const QByteArray audio_id(300, 'A');
    for (int i = 0; i < n; ++i) {
        QString p = song_path(music, i);
        const int cut = int(p.lastIndexOf(u'/'));
        QString dir_part = p.left(cut + 1);
        dir_part.replace(u'/', QStringLiteral("/:"));
        auto esc = [](const QString &s) { return s.toHtmlEscaped().toUtf8(); };
        QByteArray e;
        e += "<ENTRY MODIFIED_DATE=\"2024/1/1\" MODIFIED_TIME=\"4000\" AUDIO_ID=\"" + audio_id + "\" TITLE=\"" +
             esc(song_title(i)) + "\" ARTIST=\"" + esc(song_artist(i)) + "\"><LOCATION DIR=\"" + esc(dir_part) +
             "\" FILE=\"" + esc(p.mid(cut + 1)) +
             "\" VOLUME=\"Macintosh HD\" VOLUMEID=\"Macintosh HD\"></LOCATION>\n<ALBUM TRACK=\"1\" TITLE=\"Album " +
             QByteArray::number(i % 900) +
             "\"></ALBUM>\n<MODIFICATION_INFO AUTHOR_TYPE=\"user\"></MODIFICATION_INFO>\n<INFO BITRATE=\"320000\" "
             "GENRE=\"Genre " +
             QByteArray::number(i % 40) + "\" KEY=\"8m\" PLAYCOUNT=\"" + QByteArray::number(i % 13) +
             "\" PLAYTIME=\"300\" IMPORT_DATE=\"2024/1/1\" FLAGS=\"14\" FILESIZE=\"10124\"></INFO>\n<TEMPO "
             "BPM=\"124.000000\" BPM_QUALITY=\"100\"></TEMPO>\n"
             "<LOUDNESS PEAK_DB=\"0\" PERCEIVED_DB=\"-3.5\" ANALYZED_DB=\"-3.5\"></LOUDNESS>\n<MUSICAL_KEY VALUE=\"" +
             QByteArray::number(i % 24) +
             "\"></MUSICAL_KEY>\n<CUE_V2 NAME=\"AutoGrid\" DISPL_ORDER=\"0\" TYPE=\"4\" START=\"100.5\" LEN=\"0\" "
             "REPEATS=\"-1\" HOTCUE=\"0\"></CUE_V2>\n"
             "<CUE_V2 NAME=\"n.n.\" DISPL_ORDER=\"0\" TYPE=\"0\" START=\"2000.5\" LEN=\"0\" REPEATS=\"-1\" "
             "HOTCUE=\"1\"></CUE_V2>\n</ENTRY>\n";
        f.write(e);
    }
    const int listed = std::min(n, 1000);
    f.write("</COLLECTION>\n<PLAYLISTS><NODE TYPE=\"FOLDER\" NAME=\"$ROOT\"><SUBNODES COUNT=\"1\"><NODE "
            "TYPE=\"PLAYLIST\" NAME=\"Peak\"><PLAYLIST ENTRIES=\"" +
            QByteArray::number(listed) + "\" TYPE=\"LIST\">");
    for (int i = 0; i < listed; ++i) {
        QString key = QStringLiteral("Macintosh HD") + song_path(music, int(i * 97LL % n));
        key.replace(u'/', QStringLiteral("/:"));
        f.write("<ENTRY><PRIMARYKEY TYPE=\"TRACK\" KEY=\"" + key.toHtmlEscaped().toUtf8() + "\"></PRIMARYKEY></ENTRY>");
    }
    f.write("</PLAYLIST></NODE></SUBNODES></NODE></PLAYLISTS></NML>\n");
    return path;
}

// An empty file at the path of each of the n songs.
inline void write_song_files(const QString &music, int n) {
    QString made_dir;
    for (int i = 0; i < n; ++i) {
        const QString p = song_path(music, i);
        const QString dir = p.left(p.lastIndexOf(u'/'));
        if (dir != made_dir) {
            QDir().mkpath(dir);
            made_dir = dir;
        }
        QFile f(p);
        if (f.open(QIODevice::WriteOnly))
            f.close();
    }
}

// The floor of any scan: the folder tree under dir walked with a status of every entry, as plainly
// as it can be done; counts the files.
inline void walk_and_stat(const QByteArray &dir, int &files) {
    DIR *d = ::opendir(dir.constData());
    if (!d)
        return;
    while (const dirent *e = ::readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        const QByteArray path = dir + '/' + e->d_name;
        struct stat st;
        if (::lstat(path.constData(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            walk_and_stat(path, files);
        else
            ++files;
    }
    ::closedir(d);
}

// The median time of `runs` such walks of dir (after one that brings the folders into memory), in
// ms; files receives the count of one.
inline double walk_ms(const QString &dir, int runs, int *files = nullptr) {
    const QByteArray name = QFile::encodeName(dir);
    int n = 0;
    walk_and_stat(name, n);
    std::vector<double> ms;
    for (int i = 0; i < std::max(runs, 1); ++i) {
        n = 0;
        const auto a = std::chrono::steady_clock::now();
        walk_and_stat(name, n);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
    }
    if (files)
        *files = n;
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

} // namespace velmora::bench
