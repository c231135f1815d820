#pragma once
// Traktor's libraries: one folder per installed version ("Traktor 4.4.2") inside
// "Native Instruments" in the Documents folder. Finds them, picks the collection the system
// uses and remembers the one of the Traktor last seen running.
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace velmora::library {

using Version = QList<int>;

QString documents_dir();
QStringList collections();
std::optional<Version> running_traktor();
Version folder_version(const QString &collection_path);
QString folder_name(const QString &collection_path);
QString pick_collection(const QStringList &files, const std::optional<Version> &running, const QString &last,
                        const QString &newest);
std::optional<QString> find_collection();

struct TraktorFolder {
    QString name;
    std::optional<int> songs;
    bool operator==(const TraktorFolder &) const = default;
};
QList<TraktorFolder> traktor_folders();

struct ChoiceMismatch {
    QString chosen, open;
    bool operator==(const ChoiceMismatch &) const = default;
};
std::optional<ChoiceMismatch> choice_mismatch();

// The folder name the DJ chose (empty: automatic). The shell replaces it at start-up.
void set_collection_choice(std::function<QString()> hook);
QString collection_choice();
// Where the running Traktor's version comes from (the shell hands in the operating-system
// layer's); without a source no Traktor counts as running.
void set_traktor_version_source(std::function<std::optional<Version>()> source);
// Forgets the remembered collection so the memory file is read again; for tests.
void forget_last_collection();

} // namespace velmora::library
