#pragma once
// The start-with-computer entry: the operating system's login entry that starts this very copy
// again with FLAG, kept in line with the setting auto_start. Each edition has an entry of its own;
// a store copy makes none (the store package brings its own start-up program).
//   macOS: ~/Library/LaunchAgents/<MAC_LABEL>.plist
//   Linux: $XDG_CONFIG_HOME/autostart/<MAC_LABEL>.desktop (default ~/.config/autostart)
#include <QString>
#include <QStringList>
#include <QStringView>

namespace velmora::app::autostart {

inline constexpr QStringView FLAG = u"--autostart";
inline constexpr QStringView STORE_AUTOSTART_EXE = u"DJ Velmora Autostart.exe";

// "DJ Velmora" in the tester edition, "DJ Velmora (owner)" in the full edition.
QString NAME();
// The maker's reverse-domain label ending in ".autostart"; the full edition adds ".owner".
QString MAC_LABEL();

// The process's command-line words (argument zero first).
QStringList process_arguments();
// Started by the login entry: FLAG is one of the words exactly (letter case counts), or the file
// name of the first word is STORE_AUTOSTART_EXE in any letter case.
bool started_by_login(const QStringList &arguments);
bool started_by_login();

// How to start this copy again: its program file and FLAG. arg0 is the path the process was
// started by, made absolute against the current folder without resolving links.
QStringList command(const QString &arg0, const QString &own_executable);
QStringList command();

// Creates, keeps or removes the entry so that it matches enabled. Logs what it changed; never
// lets a failure escape ("autostart on" / "autostart off" with the failure).
void apply(bool enabled);
// The same for a given command (apply(enabled) gives command()).
void apply(bool enabled, const QStringList &command);

// The entry's file for the running system, and its wanted content for a command.
QString entry_path();
QByteArray plist_content(const QStringList &command);
QByteArray desktop_content(const QStringList &command);

// The operating system's list of start-up applications (a Windows page); elsewhere the failure is
// logged as "startupapps".
void open_store_startup_settings();

} // namespace velmora::app::autostart
