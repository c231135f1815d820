#pragma once
// The whole-library Hebrew change, as the DJ sees it: read the candidate songs behind a progress
// window, show how many would change with examples, confirm, back up and write, tell the result,
// and bring Traktor's collection along for the Traktor direction; undo the last change; offer
// normal Hebrew once when Rekordbox is first seen.
//
// Everything here runs on the GUI thread; the reading, the writing and the undo run on one worker
// thread per run, owned by the HebrewLibrary and joined before the next run and at destruction.
#include "hebrew/hebtag_library.h"
#include "kit/question.h"

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>

#include <any>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace velmora::library {
class Library;
}

namespace velmora::hebrew::hebrew_library {

// Menu texts of the two directions.
QString title_of(const QString &direction);
inline const QStringList DIRECTIONS = {QStringLiteral("normal"), QStringLiteral("traktor")};

// Local songs whose file name or names hold Hebrew, in the snapshot's order; opens no file.
QStringList candidates(const library::Library &library);
// "Artist - Title", or whichever of the two is not empty.
QString display_name(const hebrew::hebtag::Names &names);

// Carries a worker's reports to the GUI thread.
class Bridge : public QObject {
    Q_OBJECT
signals:
    void progress(int done, int total);
    void finished();
};

class HebrewLibrary : public QObject {
    Q_OBJECT
public:
    HebrewLibrary(library::Library *library, std::function<void(const QString &)> notify);
    ~HebrewLibrary() override;

    void start(const QString &direction);
    std::optional<QString> undo_label() const;
    void undo();
    // Asks whether to bring the whole library back to normal Hebrew; true when the DJ answered
    // (either button), false when the box was closed or withdrawn without an answer.
    bool offer_for_rekordbox();
    // The offer's box, while it waits for the answer, goes without one (the offer answers false).
    void withdraw_offer();
    bool offering() const { return m_offering; }

    bool busy() const { return m_busy; }
    // The progress window of the run under way (tests), or null.
    QProgressDialog *progress_window() const { return m_dialog; }

    // ---- seams; the defaults are the real ones
    // Asks the DJ (the title names the run); the place of the clicked button, or -1.
    std::function<int(const kit::Question &)> ask = [](const kit::Question &q) { return kit::ask(q); };
    std::function<bool()> traktor_running;
    std::function<int()> apply_traktor;

private:
    using Work = std::function<std::any(const hebrew::hebtag::Progress &, const hebrew::hebtag::Stop &)>;
    using Done = std::function<void(const std::any &, bool stopped)>;
    void run(const QString &label, Work work, Done on_done, bool stoppable);
    void confirm(const QString &direction, const QList<hebrew::hebtag::PlanItem> &plan, bool stopped,
                 qsizetype checked);
    void done(const QString &direction, const QStringList &written);
    void undone(const QString &direction, const QStringList &written);
    void traktor_note(const QString &head);
    int asked(const kit::Question &question);

    library::Library *m_library;
    std::function<void(const QString &)> m_notify;
    bool m_busy = false;
    bool m_asking = false;   // a question box of ours is open: no second run starts meanwhile
    bool m_offering = false; // the Rekordbox offer's box is that one
    std::unique_ptr<Bridge> m_bridge;
    QPointer<QProgressDialog> m_dialog;
    std::shared_ptr<std::atomic<bool>> m_stop;
    std::thread m_worker;
};

} // namespace velmora::hebrew::hebrew_library
