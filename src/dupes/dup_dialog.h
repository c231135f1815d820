#pragma once
// The duplicates window: scans the library for duplicate songs on a worker thread (progress and
// Stop), shows the groups in a review tree where the DJ ticks the copies to move (a copy in Traktor
// is never tickable, every song keeps one unticked copy), and moves the ticked copies to the review
// folder on their own drive. The move runs on a worker thread too, with progress; while it runs the
// window cannot be closed. Both workers belong to the window, which stops and joins them when it
// goes.
#include "dupes/duplicates.h"

#include <QDialog>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace velmora::core::settings {
class Settings;
}
namespace velmora::library {
class Library;
}

namespace velmora::dupes::dup_dialog {

// The phase texts of the scan and the section headers of the tree.
QString phase_text(const QString &phase);
QString section_text(const QString &kind);
// The size of n bytes for the DJ: "0.10 GB" from 100,000,000 bytes up, else whole "MB".
QString gb(qint64 n);

class DuplicatesDialog : public QDialog {
    Q_OBJECT
public:
    using Notify = std::function<void(const QString &)>;
    // The search the window runs; the default is dupes::duplicates::find over the library.
    using Finder = std::function<std::vector<dupes::duplicates::Group>(const dupes::duplicates::Progress &,
                                                                       const dupes::duplicates::Stop &)>;
    // The move the window runs; the default is dupes::duplicates::move.
    using Mover =
        std::function<dupes::duplicates::MoveResult(const QStringList &, const dupes::duplicates::MoveProgress &)>;

    DuplicatesDialog(library::Library *library, Notify notify = {}, core::settings::Settings *settings = nullptr,
                     QWidget *parent = nullptr, Finder finder = {}, Mover mover = {});
    ~DuplicatesDialog() override;

    // ---- the review tree
    std::vector<dupes::duplicates::CopyPtr> marked() const;
    void do_move();
    QString _other_dj_warning() const;

    // ---- state, read by tests
    bool busy() const { return _busy; }
    bool stopped() const { return _stopped; }
    const std::vector<dupes::duplicates::Group> &groups() const { return m_groups; }
    QLabel *info = nullptr;
    QProgressBar *bar = nullptr;
    QTreeWidget *tree = nullptr;
    QLabel *summary = nullptr;
    QPushButton *move_btn = nullptr;
    QPushButton *stop_btn = nullptr;
    QPushButton *close_btn = nullptr;
    // Each copy row with its copy and the index of its group.
    std::vector<std::tuple<QTreeWidgetItem *, dupes::duplicates::CopyPtr, std::size_t>> items;

    void reject() override;

signals:
    // The end of a move (after the tree was redrawn and the DJ was told); for tests and callers.
    void move_finished();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void _stop();
    void _on_progress(int done, int total, const QString &phase);
    void _on_found(std::optional<std::vector<dupes::duplicates::Group>> groups);
    void _fill();
    void _on_check(QTreeWidgetItem *row, int column);
    void _update_summary();
    void _move_progress(int done, int total);
    void _moved(std::optional<dupes::duplicates::MoveResult> result, const QString &error);
    void join_workers();

    library::Library *m_library;
    Notify m_notify;
    core::settings::Settings *m_settings;
    Mover m_mover;
    std::vector<dupes::duplicates::Group> m_groups;
    std::atomic<bool> _stopped{false};
    bool _busy = false;
    bool m_check_connected = false;
    std::thread m_scan;
    std::thread m_move;
};

} // namespace velmora::dupes::dup_dialog
