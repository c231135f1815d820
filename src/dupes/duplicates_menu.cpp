/*
 * Runs the menu actions as thin wrappers around the engine's runs, undo and delete_run. Searching,
 * opening folders, putting back and deleting go through guarded, so a standard exception ends in
 * the log and a notice, not in the caller. The two bulk actions count what waits, stop silently at
 * zero, ask, then list the runs afresh, since the list may have changed while the question stood
 * open.
 */
#include "dupes/duplicates_menu.h"

#include "kit/address.h"
#include "core/guard.h"
#include "kit/question.h"
#include "library/library.h"
#include "platform/sysutil.h"
#include "dupes/dup_dialog.h"
#include "dupes/duplicates.h"

#include <QMessageBox>
#include <QUrl>

namespace velmora::dupes::duplicates {

// The library and settings pointers are kept but not owned, so both objects must outlive this one.
DuplicatesMenu::DuplicatesMenu(library::Library *library_, Notify notify_, core::settings::Settings *settings_)
    : trash([](const QString &p) { return platform::trash(p); }), library(library_), notify(std::move(notify_)),
      settings(settings_) {}

void DuplicatesMenu::guarded(const char *what, const std::function<void()> &action) {
    try {
        action();
    } catch (const std::exception &) {
        // current_exception() has a value only while the exception is being handled, so the
        // description is built inside the catch block.
        qCCritical(lcDuplicates, "duplicates: %s failed\n%s", what,
                   qUtf8Printable(core::guard::describe(std::current_exception()).text()));
        // Calling an empty std::function throws, and from here that would escape guarded.
        if (notify)
            notify(QStringLiteral("משהו השתבש בשירים הכפולים — הפרטים בקובץ הלוג"));
    }
}

void DuplicatesMenu::search() {
    guarded("search", [this] {
        dupes::dup_dialog::DuplicatesDialog dialog(library, notify, settings);
        kit::run_modal(dialog);
    });
}

std::pair<int, qint64> DuplicatesMenu::waiting() const {
    int files = 0;
    qint64 bytes = 0;
    // Only recorded files still present in a run folder count. Listing is not purely a read:
    // runs() also removes leftover run folders that a cut move left without a manifest.
    for (const RunSummary &r : runs()) {
        files += r.files;
        bytes += r.bytes;
    }
    return {files, bytes};
}

void DuplicatesMenu::open_folder() {
    guarded("open folder", [] {
        QList<QUrl> folders;
        for (const QString &root : review_roots())
            folders << QUrl::fromLocalFile(root);
        kit::open_or_show(folders);
    });
}

bool DuplicatesMenu::_ask(const QString &title, const QString &text, const QString &yes) {
    // The confirming button is first in the list, so only answer 0 means yes.
    return kit::ask({title,
                     text,
                     {},
                     {{yes, QMessageBox::AcceptRole}, {QStringLiteral("ביטול"), QMessageBox::RejectRole}},
                     1,
                     -1,
                     QMessageBox::Question,
                     false}) == 0;
}

void DuplicatesMenu::undo_all() {
    guarded("put back", [this] {
        const auto [files, bytes] = waiting();
        if (files == 0)
            return;
        if (!_ask(QStringLiteral("להחזיר למקום?"),
                  QStringLiteral("להחזיר %1 קבצים (").arg(files) + dupes::dup_dialog::gb(bytes) +
                      QStringLiteral(") מתיקיית הבדיקה למקום המקורי שלהם?"),
                  QStringLiteral("↶ החזר הכל")))
            return;
        QStringList restored;
        int failed = 0;
        // Runs come newest first. If two runs hold different files from the same original path,
        // the newer one goes back and the older one fails with "File exists" and stays in its run.
        for (const RunSummary &r : runs()) {
            // One run whose manifest went bad meanwhile never keeps the others from going back.
            try {
                const UndoResult u = undo(r.run);
                restored << u.restored;
                failed += int(u.failed.size());
            } catch (const std::exception &) {
                qCCritical(lcDuplicates, "duplicates: put back %s\n%s", qUtf8Printable(r.run),
                           qUtf8Printable(core::guard::describe(std::current_exception()).text()));
            }
        }
        // One call after the loop hands over the files of all runs together.
        if (!restored.isEmpty() && library)
            library->add_files(restored);
        QString text = QStringLiteral("↶ הוחזרו %1 קבצים למקום").arg(restored.size());
        if (failed)
            text += QStringLiteral(" · %1 לא הוחזרו (כבר יש קובץ באותו שם במקום המקורי) — נשארו בתיקיית הבדיקה")
                        .arg(failed);
        if (notify)
            notify(text);
    });
}

void DuplicatesMenu::delete_all() {
    guarded("delete", [this] {
        const auto [files, bytes] = waiting();
        if (files == 0)
            return;
        if (!_ask(QStringLiteral("מחיקה סופית"),
                  QStringLiteral("למחוק %1 קבצים (").arg(files) + dupes::dup_dialog::gb(bytes) +
                      QStringLiteral(") שבתיקיית הבדיקה?\n\nהתיקייה כולה תעבור לסל המחזור (ב-Mac: לפח). עד שתרוקן "
                                     "אותו אפשר עוד לשחזר משם."),
                  QStringLiteral("🗑 מחק")))
            return;
        bool all = true;
        for (const RunSummary &r : runs()) {
            // The first failure ends the loop: with three runs and the second failing, the first
            // is already in the Trash and the third is untouched.
            if (!delete_run(r.run, trash)) {
                all = false;
                break;
            }
        }
        if (notify)
            notify(all ? QStringLiteral("🗑 %1 קבצים כפולים עברו לסל המחזור").arg(files)
                       : QStringLiteral("חלק מהקבצים לא נמחקו — נסה שוב או מחק ידנית"));
    });
}

} // namespace velmora::dupes::duplicates
