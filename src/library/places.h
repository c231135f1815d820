#pragma once
// Scanned places: which folders the disk scan walks, which it never enters, and which files
// live only in the cloud. Plain functions without state; any thread may call them.
//
// On macOS the roots are the home folder, the Google Drive folders under ~/Library/CloudStorage
// and the volumes in /Volumes. On Linux they are the home folder and the mounted media folders
// (/media/<user>, /run/media/<user>, /mnt), whose entries are judged like those of /Volumes.
#include "library/filestatus.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace velmora::library {

// Lower-case folder names that are never entered (the macOS extras only while core::is_mac).
QSet<QString> SKIP_DIRS();
// Whole folder paths that are never entered (the user's Library folder on macOS).
QSet<QString> SKIP_PATHS();
// Name endings of package folders.
const QStringList &SKIP_DIR_SUFFIXES();

inline constexpr quint32 SF_DATALESS = 0x40000000u;
inline constexpr quint32 CLOUD_ONLY = 0x441000u; // offline | recall on open | recall on data access

QString home_dir();
bool skip_dir(const QString &name);
bool is_cloud_only(const QString &path, const FileStatus &st, const QStringList &gdrive_keys = {});

// Folders whose entries are mounted volumes: /Volumes on macOS, the media folders on Linux.
QStringList volume_bases();
// Overrides volume_bases() (empty list: back to the system's); for tests.
void set_volume_bases(const QStringList &bases);
// The volumes inside one base folder, in listing order, leaving out links to "/".
QStringList list_volumes(const QString &base);
QStringList mac_volumes();
QStringList google_drive_roots();
QStringList scan_roots();
bool is_scanned(const QString &folder);

// Where a song's file is. A file not at its place is gone only where its folder lists without it;
// where the drive or top folder it lies in is not there (a mount point gone, or empty and no
// longer a mount point; a volume its folder does not list; a folder on the way that cannot be
// listed) its drive is away: the song stays, as the scan keeps it.
struct SongPlace {
    enum Is { There, Gone, Away };
    Is is = There;
    QString away;       // Away: the folder that is not there
    bool drive = false; // Away: that folder is the song's drive or top folder, not a folder inside it
};

// The one judgement of the scan (which keeps the rows of a drive that is away) and of a key
// (which loads nothing of such a song and forgets only one that is gone). It looks at the disk:
// ask it on a thread that may wait. Each folder is looked at once per object.
class SongPlaces {
public:
    // The top folders: the scan's roots. A path under none of them lies in the volume it names
    // under a volume base, mounted or not, else in the root folder.
    explicit SongPlaces(QStringList tops);
    // A folder a walk could not list: the songs under it count as away without a second look.
    void cannot_list(const QString &folder);
    SongPlace of(const QString &path);

private:
    struct Folder {
        SongPlace::Is is = SongPlace::There;
        QString away;
        bool drive = false;
        int listable = -1; // -1: not looked at
    };
    QString top_of(const QString &path) const;
    Folder folder(const QString &dir, const QString &top);
    bool listable(Folder &f, const QString &dir);
    QStringList m_tops;
    QStringList m_bases;
    QHash<QString, Folder> m_folders;
};

// The place of one song's file, among the scan roots of now.
SongPlace song_place(const QString &path);

} // namespace velmora::library
