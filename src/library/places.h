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

#include <optional>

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

// The file system a scanned folder lies on: the top folder of that file system along the path
// (where it is mounted) and what tells one volume from another across plug-ins, where anything
// does: the device number alone does not (a stick plugged in after another gets its number).
struct Volume {
    QString mount; // the top folder of the file system along the path
    QString uuid;  // the volume's UUID or serial, from /dev/disk/by-uuid; empty when unknown
    QString fsid;  // the file system's own id (statfs) where it is more than the device number
    QString label; // the volume's label, from /dev/disk/by-label; empty when unknown
    // Whether this can be the same volume as other: the first of UUID, id and label that both
    // know decides; where they know none of them in common, they count as the same.
    bool may_be(const Volume &other) const;
    bool operator==(const Volume &) const = default;
};
size_t qHash(const Volume &v, size_t seed = 0);

// The volume a folder or file lies on now; none when its status cannot be read. It looks at the
// disk: ask it on a thread that may wait.
std::optional<Volume> volume_of(const QString &path);

// Where a song's file is. A file not at its place is gone only where its folder lists without it;
// where the drive or top folder it lies in is not there (a mount point gone, or empty and no
// longer a mount point; a volume its folder does not list; a folder on the way that cannot be
// listed; another volume mounted where the song's was scanned, or none) its drive is away: the
// song stays, as the scan keeps it.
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
    // scanned: the volume the song's folder lay on when it was scanned, where that is known. A
    // song missing from its folder whose volume is not the one at its mount point now (another
    // stick of the same name, or none: the folder gone or part of the one around it) is away, not
    // gone; the disk of the home folder never is away. A file at the song's place is there.
    SongPlace of(const QString &path, const Volume *scanned = nullptr);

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
    SongPlace here(const QString &path);
    bool mounted(const Volume &scanned);
    QStringList m_tops;
    QStringList m_bases;
    QString m_home;
    QHash<QString, Folder> m_folders;
    QHash<Volume, bool> m_mounted; // by volume as scanned: whether it is at its mount point now
};

// The place of one song's file, among the scan roots of now.
SongPlace song_place(const QString &path, const Volume *scanned = nullptr);

} // namespace velmora::library
