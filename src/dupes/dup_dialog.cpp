/*
 * Shows the duplicate songs of the library in a window and moves the copies the user ticks to a
 * review folder. The constructor starts a scan on a worker thread, whose result comes back as a
 * queued call and fills the tree from m_groups. Ticks are written into the shared copy objects,
 * from which the summary and the list to move are collected. After a confirmation a second thread
 * does the move, and its queued result removes the moved copies from m_groups and rebuilds the
 * tree. Widgets and m_groups are touched on the window's thread alone, and both workers must be
 * joined before the window is destroyed.
 */
#include "dupes/dup_dialog.h"

#include "kit/address.h"
#include "core/guard.h"
#include "core/settings.h"
#include "library/library.h"
#include "platform/sysutil.h"
#include "kit/bidi.h"
#include "kit/brand.h"
#include "kit/numbers.h"
#include "kit/pathcolumn.h"
#include "kit/question.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace velmora::dupes::dup_dialog {

Q_LOGGING_CATEGORY(lcDupDialog, "velmora.dup_dialog")

using dupes::duplicates::CopyPtr;
using dupes::duplicates::Group;

namespace {

const QString RED_FAIL = QStringLiteral("<span style='color:#e5484d'>החיפוש נכשל — הפרטים בקובץ הלוג.</span>");
const QString ONE_COPY = QStringLiteral("<span style='color:#e5484d'>מכל שיר חייב להישאר לפחות עותק אחד.</span>");
// The order of the sections in the tree. _fill() shows no group whose kind is missing from this
// list.
const char *kinds[] = {"exact", "suspect", "kept"};

// The texts speak of a shortcut on the desktop only where there is a desktop folder to hold it.
bool on_desktop() { return !dupes::duplicates::desktop_dir().isEmpty(); }

} // namespace

QString phase_text(const QString &phase) {
    if (phase == QLatin1String("list"))
        return QStringLiteral("עובר על הספרייה");
    if (phase == QLatin1String("compare"))
        return QStringLiteral("משווה קבצים באותו גודל");
    if (phase == QLatin1String("length"))
        return QStringLiteral("בודק אורך של שירים עם אותו שם");
    // A phase without a text of its own is shown under its raw name.
    return phase;
}

QString section_text(const QString &kind) {
    if (kind == QLatin1String("exact"))
        return QStringLiteral("✅ זהים לגמרי — העותקים המסומנים יועברו");
    if (kind == QLatin1String("suspect"))
        return QStringLiteral("🔍 חשודים — אותו שיר בקובץ אחר (פורמט / איכות). לא סומן כלום — סמן אתה מה להעביר");
    // Every kind other than "exact" and "suspect" gets this heading.
    return QStringLiteral("🔒 לא נגעתי — כמה עותקים כבר בתוך Traktor");
}

namespace {
// Paths one a line, each reading left to right.
QStringList isolated(QStringList paths) {
    // The list was taken by value, so the caller's paths stay as they are and just the shown
    // copies change.
    for (QString &p : paths)
        p = kit::path_text(p);
    return paths;
}
} // namespace

QString gb(qint64 n) {
    // The C library's formatting rounds the exact value, a half to the even digit (2.5 MB -> 2 MB);
    // QString::asprintf rounds halves up.
    char buf[64];
    // Units are decimal: 250,000,000 bytes give "0.25 GB", while 99,999,999 are still below the
    // limit and give "100 MB". Anything under half a megabyte reads "0 MB".
    if (n >= 100'000'000)
        std::snprintf(buf, sizeof buf, "%.2f GB", double(n) / 1e9);
    else
        std::snprintf(buf, sizeof buf, "%.0f MB", double(n) / 1e6);
    return kit::ltr(QString::fromLatin1(buf));
}

// Builds the widgets first and starts the scan last, because the worker's reports refer to them. A
// caller may pass its own finder and mover in place of the real scan and move. The library and the
// settings are borrowed pointers that have to outlive the window.
DuplicatesDialog::DuplicatesDialog(library::Library *library, Notify notify, core::settings::Settings *settings,
                                   QWidget *parent, Finder finder, Mover mover)
    : QDialog(parent), m_library(library), m_notify(std::move(notify)), m_settings(settings),
      m_mover(mover ? std::move(mover) : Mover([](const QStringList &p, const dupes::duplicates::MoveProgress &prog) {
          return dupes::duplicates::move(p, prog);
      })) {
    kit::rtl_window(this, kit::title(QStringLiteral("שירים כפולים")));
    resize(980, 620);
    auto *lay = new QVBoxLayout(this);
    info = new QLabel(QStringLiteral("מחפש שירים כפולים בספרייה… (Google Drive לא נסרק)"));
    info->setWordWrap(true);
    // Rich text is needed for the coloured spans, so plain text that goes into this label has to
    // be escaped first, as _moved() does.
    info->setTextFormat(Qt::RichText);
    lay->addWidget(info);
    bar = new QProgressBar;
    lay->addWidget(bar);
    tree = new QTreeWidget;
    tree->setColumnCount(5);
    tree->setHeaderLabels({QStringLiteral("שיר / קובץ"), QStringLiteral("תיקייה"), QStringLiteral("גודל"),
                           QStringLiteral("פורמט"), QStringLiteral("מצב")});
    QHeaderView *head = tree->header();
    head->setStretchLastSection(false);
    head->setSectionResizeMode(0, QHeaderView::Interactive);
    tree->setColumnWidth(0, 380);
    head->setSectionResizeMode(1, QHeaderView::Stretch);
    // A folder too long for its cell gives way in its middle: the copy's own folder stays whole.
    tree->setItemDelegateForColumn(1, new kit::PathDelegate(tree));
    for (int c = 2; c < 5; ++c)
        head->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    // Stays hidden until _on_found() has groups to show.
    tree->hide();
    lay->addWidget(tree, 1);
    summary = new QLabel;
    summary->setTextFormat(Qt::RichText);
    lay->addWidget(summary);
    auto *row = new QHBoxLayout;
    move_btn = new QPushButton(on_desktop() ? QStringLiteral("📦 העבר את המסומנים לתיקייה בשולחן העבודה")
                                            : QStringLiteral("📦 העבר את המסומנים לתיקיית בדיקה"));
    // _update_summary() enables it once at least one copy is marked and no move is running.
    move_btn->setEnabled(false);
    connect(move_btn, &QPushButton::clicked, this, [this] { core::guard::call([this] { do_move(); }); });
    row->addWidget(move_btn);
    row->addStretch(1);
    stop_btn = new QPushButton(QStringLiteral("עצור"));
    connect(stop_btn, &QPushButton::clicked, this, [this] { core::guard::call([this] { _stop(); }); });
    row->addWidget(stop_btn);
    close_btn = new QPushButton(QStringLiteral("סגור"));
    // Goes through the overridden reject(), so the check for a running move applies to this button
    // too.
    connect(close_btn, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(close_btn);
    lay->addLayout(row);

    // The scan: the worker touches no widget; its reports reach the window through queued calls,
    // which Qt drops once the window is gone.
    if (!finder) {
        // The default scan dereferences the library, so a null library is possible only together
        // with a finder from the caller.
        finder = [library](const dupes::duplicates::Progress &p, const dupes::duplicates::Stop &s) {
            return dupes::duplicates::find(*library, p, s);
        };
    }
    // The thread captures this, which stays valid because the destructor joins it before any
    // member goes away.
    m_scan = std::thread([this, finder = std::move(finder)] {
        // Stays empty when the scan throws; an empty list inside it means that the scan ran and
        // found nothing. _on_found() tells the two apart.
        std::optional<std::vector<Group>> result;
        try {
            result = finder(
                [this](int done, int total, const QString &phase) {
                    // Posted with the window as context, so the lambda runs on the window's
                    // thread. Queued also means that the worker does not wait for the window,
                    // which may itself be blocked in join_workers().
                    QMetaObject::invokeMethod(
                        this, [this, done, total, phase] { _on_progress(done, total, phase); }, Qt::QueuedConnection);
                },
                [this] { return _stopped.load(); });
        } catch (const std::exception &) {
            // An exception that left the thread function would end the program. Here it is logged,
            // and the empty result reports the failure to the window.
            qCCritical(lcDupDialog, "duplicates scan\n%s",
                       qUtf8Printable(core::guard::describe(std::current_exception()).text()));
        } catch (...) {
            qCCritical(lcDupDialog, "duplicates scan\nunknown failure");
        }
        // Posted after a success, a stop and a failure alike, since _on_found() is what takes the
        // progress bar and the stop button away. The lambda is mutable so that the groups can be
        // moved out instead of copied.
        QMetaObject::invokeMethod(
            this,
            [this, result = std::move(result)]() mutable { core::guard::call([&] { _on_found(std::move(result)); }); },
            Qt::QueuedConnection);
    });
}

DuplicatesDialog::~DuplicatesDialog() {
    _stopped = true; // a scan still running ends at its next file; a move runs to its end
    // Both threads use this, and destroying a std::thread that is still joinable ends the program.
    join_workers();
}

// Safe to call at any stage: a thread that was not started, or was joined by its result handler,
// is not joinable and is skipped.
void DuplicatesDialog::join_workers() {
    if (m_scan.joinable())
        m_scan.join();
    if (m_move.joinable())
        m_move.join();
}

// Reached by the close button and the Escape key. Closing during a scan is allowed; the flag that
// stops the scan is then set by the destructor.
void DuplicatesDialog::reject() {
    if (_busy)
        return; // a move cannot be left half done
    QDialog::reject();
}

void DuplicatesDialog::closeEvent(QCloseEvent *event) {
    // The window frame's close button arrives here, so the running move has to be checked for a
    // second time.
    if (_busy) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Just raises the flag that the finder polls. The scan is over when _on_found() arrives, which
// then sees the same flag.
void DuplicatesDialog::_stop() {
    _stopped = true;
    stop_btn->setEnabled(false);
    info->setText(QStringLiteral("עוצר…"));
}

void DuplicatesDialog::_on_progress(int done, int total, const QString &phase) {
    // A maximum of 0 would turn the bar into an endless busy indicator, so a total of 0 is shown
    // as 1.
    bar->setMaximum(std::max(total, 1));
    bar->setValue(done);
    info->setText(phase_text(phase) + QStringLiteral("… ") + kit::grouped(done) + QStringLiteral(" / ") +
                  kit::grouped(total) + QStringLiteral("   (Google Drive לא נסרק)"));
}

void DuplicatesDialog::_on_found(std::optional<std::vector<Group>> groups) {
    // Returns almost at once, because posting this call is the last thing the worker does.
    if (m_scan.joinable())
        m_scan.join();
    stop_btn->hide();
    bar->hide();
    if (!groups) {
        info->setText(RED_FAIL);
        return;
    }
    // After a stop the result is dropped whatever it holds, so a partial list is not offered for
    // moving.
    if (_stopped) {
        info->setText(QStringLiteral("החיפוש נעצר. אפשר לסגור ולהתחיל שוב מהתפריט."));
        return;
    }
    m_groups = std::move(*groups);
    if (m_groups.empty()) {
        info->setText(QStringLiteral("לא נמצאו שירים כפולים 🎉"));
        return;
    }
    info->setText(QStringLiteral("סמן ✔ = יעבור לתיקיית בדיקה (לא נמחק") +
                  (on_desktop() ? QStringLiteral("; קיצור דרך אליה בשולחן העבודה") : QString()) +
                  QStringLiteral("). מה שבתוך Traktor תמיד נשאר, ומכל שיר נשאר לפחות עותק אחד.") + _other_dj_warning());
    _fill();
    tree->show();
}

QString DuplicatesDialog::_other_dj_warning() const {
    // The stored answer is read first and the running processes are searched only when it is
    // false. Without a settings store the process check decides alone.
    bool rekordbox = m_settings && m_settings->get(QStringLiteral("heb_rekordbox_asked")).to_bool(false);
    if (!rekordbox)
        rekordbox = platform::process_running(QStringLiteral("rekordbox"));
    const auto nml = m_library ? m_library->nml() : nullptr;
    // A missing collection and an empty one both count as no Traktor.
    const bool traktor = nml && !nml->empty();
    // The one case without a warning. With both programs the reason given is Rekordbox; without
    // Traktor it is the missing Traktor library, whether or not Rekordbox was found.
    if (traktor && !rekordbox)
        return {};
    const QString reason = traktor ? QStringLiteral("ראיתי שאתה עובד גם עם Rekordbox")
                                   : QStringLiteral("לא מצאתי ספרייה של Traktor במחשב הזה");
    return QStringLiteral("<br><span style='color:#E0A030'>⚠️ ") + reason +
           QStringLiteral(". התוכנה יודעת איזה עותק נמצא בתוכנת התקלוט רק ב-Traktor — עותק ש-") +
           kit::ltr(QStringLiteral("Rekordbox / Serato / VirtualDJ")) +
           QStringLiteral(" מכירים יופיע שם כחסר אחרי ההעברה. בדוק בתוכנת התקלוט לפני מחיקה סופית; אם משהו "
                          "חסר: בתפריט ← 🧹 ← ↶ החזר הכל למקום.</span>");
}

// ---- the review tree ---------------------------------------------------------------------------

void DuplicatesDialog::_fill() {
    {
        // Setting texts and check states emits itemChanged, which on a later fill would run
        // _on_check() while the tree is half built.
        const QSignalBlocker block(tree);
        tree->clear();
        // The entries point to rows that clear() has just deleted, so both have to be emptied
        // together.
        items.clear();
        for (const char *kind : kinds) {
            // Holds indexes into m_groups, which also go into items. They are valid until m_groups
            // is replaced, and after that _fill() must run again.
            std::vector<std::size_t> of_kind;
            for (std::size_t i = 0; i < m_groups.size(); ++i)
                if (m_groups[i].kind == QLatin1String(kind))
                    of_kind.push_back(i);
            if (of_kind.empty())
                continue;
            const bool kept = QLatin1String(kind) == QLatin1String("kept");
            // The number in brackets counts groups, not files. The item is made with the tree as
            // its parent because spanning and expanding have no effect on an item outside a tree.
            auto *section = new QTreeWidgetItem(
                tree, {section_text(QLatin1String(kind)) + QStringLiteral("  (%1)").arg(of_kind.size())});
            QFont bold = section->font(0);
            bold.setBold(true);
            section->setFont(0, bold);
            section->setFirstColumnSpanned(true);
            for (std::size_t gi : of_kind) {
                const Group &g = m_groups[gi];
                auto *grow = new QTreeWidgetItem(section);
                grow->setText(0, g.title.isEmpty() ? QStringLiteral("?") : g.title);
                grow->setText(4, QStringLiteral("%1 עותקים").arg(g.copies.size()));
                for (const CopyPtr &c : g.copies) {
                    auto *row = new QTreeWidgetItem(grow);
                    // For "/music/a/x.mp3" the last slash is at 8, giving the folder "/music/a"
                    // and the name "x.mp3". Without a slash the index is -1, so the folder is
                    // empty and mid(0) gives the whole text.
                    const qsizetype slash = c->path.lastIndexOf(u'/');
                    const QString folder = slash >= 0 ? c->path.left(slash) : QString();
                    row->setText(0, c->path.mid(slash + 1));
                    row->setToolTip(0, kit::path_text(c->path));
                    row->setText(1, kit::path_text(folder));
                    // The plain folder is stored beside the display text, under the role that the
                    // column's delegate defines.
                    row->setData(1, kit::PathDelegate::PATH_ROLE, folder);
                    row->setToolTip(1, kit::path_text(folder));
                    row->setText(2, gb(c->size));
                    row->setText(3, kit::ltr(c->fmt));
                    QString note;
                    if (c->in_dj) {
                        note = QStringLiteral("🎛 בתוך Traktor — נשאר");
                        if (!c->playlists.isEmpty())
                            note += QStringLiteral(" · פלייליסט: ") + c->playlists.first();
                    } else if (kept) {
                        note = QStringLiteral("לא נגעתי");
                    }
                    row->setText(4, note);
                    if (c->movable() && !kept) {
                        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
                        // The box starts from the copy's own flag, so marks set by the scan appear
                        // at once and the user's ticks survive a rebuild after a move.
                        row->setCheckState(0, c->move ? Qt::Checked : Qt::Unchecked);
                    } else {
                        // Tree items are checkable by default, so the flag has to be taken away
                        // explicitly.
                        row->setFlags(row->flags() & ~Qt::ItemIsUserCheckable);
                    }
                    items.emplace_back(row, c, gi);
                }
                // Groups in the kept section start collapsed, since there is nothing to tick in
                // them.
                grow->setExpanded(!kept);
            }
            section->setExpanded(true);
        }
    }
    // _fill() runs again after each completed move; a second connection would handle every tick
    // twice.
    if (!m_check_connected) {
        connect(tree, &QTreeWidget::itemChanged, this,
                core::guard::wrap([this](QTreeWidgetItem *row, int column) { _on_check(row, column); }));
        m_check_connected = true;
    }
    _update_summary();
}

void DuplicatesDialog::_on_check(QTreeWidgetItem *row, int) {
    const auto it = std::find_if(items.begin(), items.end(), [&](const auto &e) { return std::get<0>(e) == row; });
    // Section and group rows are not in items, so a change to one of them just refreshes the
    // summary.
    if (it == items.end()) {
        _update_summary();
        return;
    }
    const CopyPtr &copy = std::get<1>(*it);
    const Group &group = m_groups[std::get<2>(*it)];
    const bool ticked = row->checkState(0) == Qt::Checked;
    // Refuses a tick that would leave the group without an unmarked copy. With A and B of three
    // copies marked, ticking C is undone; with A alone marked, B would remain and the tick stands.
    // The copy itself is compared by pointer because its flag is not set yet.
    if (ticked &&
        std::all_of(group.copies.begin(), group.copies.end(), [&](const CopyPtr &c) { return c->move || c == copy; })) {
        {
            // Keeps the correction from entering this handler again.
            const QSignalBlocker block(tree);
            row->setCheckState(0, Qt::Unchecked);
        }
        summary->setText(ONE_COPY);
        return;
    }
    // The tree shares this copy object with m_groups, so marked() sees the change at once.
    copy->move = ticked;
    _update_summary();
}

// Collects from the groups, not from the tree. A copy that belongs to several groups is listed
// once, so its size is not counted twice, and a set flag on a copy that may not be moved is
// ignored.
std::vector<CopyPtr> DuplicatesDialog::marked() const {
    std::vector<CopyPtr> out;
    for (const Group &g : m_groups) {
        if (g.kind == QLatin1String("kept"))
            continue;
        for (const CopyPtr &c : g.copies)
            if (c->move && c->movable() && std::find(out.begin(), out.end(), c) == out.end())
                out.push_back(c);
    }
    return out;
}

void DuplicatesDialog::_update_summary() {
    const auto m = marked();
    qint64 bytes = 0;
    for (const CopyPtr &c : m)
        bytes += c->size;
    summary->setText(QStringLiteral("מסומנים: %1 קבצים · ").arg(m.size()) + gb(bytes));
    // The tree stays usable during a move, so a tick must not enable the button again while _busy
    // is set.
    move_btn->setEnabled(!m.empty() && !_busy);
}

// ---- moving the marked copies ------------------------------------------------------------------

void DuplicatesDialog::do_move() {
    if (_busy)
        return;
    const auto m = marked();
    if (m.empty())
        return;
    qint64 total = 0;
    QStringList paths, roots;
    for (const CopyPtr &c : m) {
        total += c->size;
        paths << c->path;
        // Copies may have different review folders; each distinct one is named once in the
        // question, in sorted order.
        const QString r = dupes::duplicates::review_root(c->path);
        if (!roots.contains(r))
            roots << r;
    }
    std::sort(roots.begin(), roots.end());
    const std::unique_ptr<QMessageBox> box = kit::question_box(
        {QStringLiteral("העברה לבדיקה"),
         QStringLiteral("להעביר %1 קבצים (").arg(m.size()) + gb(total) +
             QStringLiteral(") לתיקיית בדיקה באותו כונן שבו הם נמצאים:\n") + isolated(roots).join(u'\n') +
             (on_desktop() ? QStringLiteral("\n(קיצור דרך אליה יופיע בשולחן העבודה)") : QString()) +
             QStringLiteral(
                 "\n\nשום דבר לא נמחק. אחרי שתבדוק, אפשר "
                 "להחזיר הכל למקום או למחוק סופית — מהתפריט של האייקון ← 🧹 שירים כפולים."),
         {},
         {{QStringLiteral("העבר"), QMessageBox::AcceptRole}, {QStringLiteral("ביטול"), QMessageBox::RejectRole}},
         1,
         -1,
         QMessageBox::Question,
         false},
        this);
    box->setObjectName(QStringLiteral("moveQuestion"));
    // Only the answer 0 starts the move. Up to here nothing has changed, so any other answer
    // leaves the window as it was.
    if (kit::ask(*box) != 0)
        return;

    // Set before the thread starts and cleared in _moved(). Meanwhile it blocks closing, a second
    // move and the move button.
    _busy = true;
    move_btn->setEnabled(false);
    close_btn->setEnabled(false);
    bar->show();
    bar->setMaximum(int(paths.size()));
    bar->setValue(0);
    // Assigning to a std::thread that is still joinable would end the program.
    if (m_move.joinable())
        m_move.join();
    // The paths and the mover are copied into the thread, so ticks changed from now on do not
    // affect the running move.
    m_move = std::thread([this, paths, mover = m_mover] {
        std::optional<dupes::duplicates::MoveResult> result;
        QString error;
        try {
            result = mover(paths, [this](int done, int total) {
                QMetaObject::invokeMethod(
                    this, [this, done, total] { _move_progress(done, total); }, Qt::QueuedConnection);
            });
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
            qCCritical(lcDupDialog, "duplicates move\n%s",
                       qUtf8Printable(core::guard::describe(std::current_exception()).text()));
        }
        // An empty result tells _moved() that the mover threw; error then carries its text for the
        // log.
        QMetaObject::invokeMethod(
            this,
            [this, result = std::move(result), error]() mutable {
                core::guard::call([&] { _moved(std::move(result), error); });
            },
            Qt::QueuedConnection);
    });
}

void DuplicatesDialog::_move_progress(int done, int total) {
    bar->setValue(done);
    info->setText(QStringLiteral("מעביר… %1 / %2").arg(done).arg(total));
}

void DuplicatesDialog::_moved(std::optional<dupes::duplicates::MoveResult> result, const QString &error) {
    if (m_move.joinable())
        m_move.join();
    bar->hide();
    // Has to come before _fill() or _update_summary(), which enable the move button only while
    // _busy is false.
    _busy = false;
    close_btn->setEnabled(true);
    if (!result) {
        // The manifest could not be written: the files moved until then wait in the review folder,
        // listed in their manifest; the DJ sees that the move stopped.
        info->setText(QStringLiteral("<span style='color:#e5484d'>ההעברה נעצרה באמצע — הפרטים בקובץ הלוג. מה שכבר "
                                     "הועבר נמצא בתיקיית הבדיקה.</span>"));
        if (m_notify)
            m_notify(QStringLiteral("ההעברה נעצרה באמצע — מה שכבר הועבר נמצא בתיקיית הבדיקה"));
        qCWarning(lcDupDialog, "duplicates move stopped: %s", qUtf8Printable(error));
        _update_summary();
        emit move_finished();
        return;
    }
    if (!result->moved.isEmpty() && m_library) {
        // The files have already been moved, so a failing library update is logged and the window
        // still goes on to show the result.
        try {
            m_library->remove_files(result->moved);
        } catch (const std::exception &) {
            qCCritical(lcDupDialog, "duplicates: library update\n%s",
                       qUtf8Printable(core::guard::describe(std::current_exception()).text()));
        }
    }
    const QSet<QString> gone(result->moved.begin(), result->moved.end());
    std::vector<Group> left;
    for (Group &g : m_groups) {
        // Compared by path, so a moved file disappears from every group that lists it.
        g.copies.erase(
            std::remove_if(g.copies.begin(), g.copies.end(), [&](const CopyPtr &c) { return gone.contains(c->path); }),
            g.copies.end());
        // A single copy is no longer a duplicate: of three copies with two moved the group goes,
        // with one moved it stays with two.
        if (g.copies.size() > 1)
            left.push_back(std::move(g));
    }
    m_groups = std::move(left);
    // The rows and the group indexes in items still belong to the old list, so the tree must be
    // rebuilt right after the swap.
    _fill();

    QString message = result->moved.isEmpty() ? QStringLiteral("לא הועבר שום קובץ.")
                                              : QStringLiteral("הועברו %1 קבצים לבדיקה ✔").arg(result->moved.size());
    // Taken before the failure line is added, so the notification carries the first line alone.
    const QString first = message;
    if (!result->failed.empty())
        message +=
            QStringLiteral("\n%1 לא הועברו (אולי פתוחים בתוכנה אחרת) — הם נשארו במקומם.").arg(result->failed.size());
    // The label reads rich text, where a line break would show as a mere space; it becomes a
    // visible separator, and the rest is escaped to appear literally.
    info->setText(QString(message).replace(u'\n', QStringLiteral("  ·  ")).toHtmlEscaped());
    if (m_notify)
        m_notify(first);
    if (!result->runs.isEmpty()) {
        const std::unique_ptr<QMessageBox> box =
            kit::question_box({QStringLiteral("הועבר לבדיקה"),
                               message + QStringLiteral("\n\n") + isolated(result->runs).join(u'\n'),
                               {},
                               {{QStringLiteral("📂 פתח את התיקייה"), QMessageBox::ActionRole},
                                {QStringLiteral("סגור"), QMessageBox::RejectRole}},
                               -1,
                               -1,
                               QMessageBox::Information,
                               false},
                              this);
        box->setObjectName(QStringLiteral("movedBox"));
        // Sent before the box is shown, because ask() waits for the user and listeners would
        // otherwise hear of the move only after the answer.
        emit move_finished();
        if (kit::ask(*box) == 0) {
            QList<QUrl> folders;
            for (const QString &run : result->runs)
                folders << QUrl::fromLocalFile(run);
            kit::open_or_show(folders, this);
        }
        return;
    }
    // Reached when no review folder was reported; the signal is sent here so that each of the
    // three ways out emits it once.
    emit move_finished();
}

} // namespace velmora::dupes::dup_dialog
