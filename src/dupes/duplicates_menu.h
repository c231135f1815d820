#pragma once
// The duplicate finder's user actions, shared by the tray menu and the settings window: a new
// search (the duplicates window), what waits in the review folders, opening them, putting
// everything back and deleting everything for good, each after a question. Outcomes reach the DJ
// as one notice; every action catches its own failures, logs them and tells the DJ.
#include <QString>

#include <functional>
#include <utility>

namespace velmora::core::settings {
class Settings;
}
namespace velmora::library {
class Library;
}

namespace velmora::dupes::duplicates {

class DuplicatesMenu {
public:
    using Notify = std::function<void(const QString &)>;
    DuplicatesMenu(library::Library *library, Notify notify, core::settings::Settings *settings);

    void search();
    std::pair<int, qint64> waiting() const; // (files, bytes)
    void open_folder();
    void undo_all();
    void delete_all();

    // The question box: true only when the confirming button was clicked.
    static bool _ask(const QString &title, const QString &text, const QString &yes);
    // The Trash; the system's by default (tests replace it).
    std::function<bool(const QString &)> trash;

    library::Library *const library;
    const Notify notify;
    core::settings::Settings *const settings;

private:
    void guarded(const char *what, const std::function<void()> &action);
};

} // namespace velmora::dupes::duplicates
