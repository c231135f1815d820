#pragma once
// Scanned places: which folders the disk scan walks, which it never enters, and which files
// live only in the cloud. Plain functions without state; any thread may call them.
//
// On macOS the roots are the home folder, the Google Drive folders under ~/Library/CloudStorage
// and the volumes in /Volumes. On Linux they are the home folder and the mounted media folders
// (/media/<user>, /run/media/<user>, /mnt), whose entries are judged like those of /Volumes.
#include "library/filestatus.h"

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

} // namespace velmora::library
