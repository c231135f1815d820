/*
 * Changes the library's Hebrew tags in two worker runs with a question between them: start plans
 * from the candidates, confirm shows the plan and launches the write, and done reports it. Undo
 * takes one question and one run, ending in undone. Each run passes its result back as a std::any,
 * so the callback must cast to exactly the type its work returned. m_busy covers a run and
 * m_asking an open question, and start and undo do nothing while either is set.
 */
#include "hebrew/hebrew_library.h"
#include "hebrew/hebtag_text.h"
#include "hebrew/hebtag_traktor.h"

#include "core/guard.h"
#include "kit/brand.h"
#include "kit/numbers.h"
#include "kit/question.h"
#include "library/library.h"
#include "platform/sysutil.h"
#include "text/textutil.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QApplication>
#include <QProgressDialog>
#include <QScopeGuard>

Q_LOGGING_CATEGORY(lcHebrewLibrary, "velmora.hebrew_library")

namespace velmora::hebrew::hebrew_library {

using hebrew::hebtag::Names;
using hebrew::hebtag::PlanItem;

// Any direction other than "normal" gets the Traktor title; there is no error for an unknown
// value.
QString title_of(const QString &direction) {
    return direction == QLatin1String("normal") ? QStringLiteral("↩ החזר עברית רגילה לכל הספרייה")
                                                : QStringLiteral("🔄 התאם ל-Traktor את כל הספרייה");
}

QStringList candidates(const library::Library &library) {
    QStringList out;
    // The snapshot pointer is held for the whole loop, and a null one gives an empty list.
    const library::SnapshotPtr snap = library.snapshot();
    if (!snap)
        return out;
    for (const library::TrackPtr &t : snap->tracks) {
        if (t->source != library::Source::Local)
            continue;
        // Only the last path component is tested, so a Hebrew folder holding "a.mp3" with Latin
        // tags does not make that song a candidate.
        if (text::has_hebrew(QFileInfo(t->path).fileName()) || text::has_hebrew(t->title) ||
            text::has_hebrew(t->artist) || text::has_hebrew(t->album))
            out << t->path;
    }
    return out;
}

// Artist "A" with title "B" gives "A - B", artist "A" alone gives "A", and two empty names give an
// empty string.
QString display_name(const Names &n) {
    if (!n.artist.isEmpty() && !n.title.isEmpty())
        return n.artist + QStringLiteral(" - ") + n.title;
    return n.title.isEmpty() ? n.artist : n.title;
}

HebrewLibrary::HebrewLibrary(library::Library *library, std::function<void(const QString &)> notify)
    : m_library(library), m_notify(std::move(notify)) {
    traktor_running = [] { return platform::process_running(QStringLiteral("traktor")); };
    // traktor_running is read when the call is made, not here, so replacing that seam later also
    // affects this default.
    apply_traktor = [this] { return hebrew::hebtag::apply_to_traktor({}, traktor_running); };
}

HebrewLibrary::~HebrewLibrary() {
    // Raising the flag first keeps the join short for a plan or a write, which check it between
    // songs. An undo ignores the flag, so destruction then waits until it has finished.
    if (m_stop)
        *m_stop = true;
    if (m_worker.joinable())
        m_worker.join();
    // The window has no parent to delete it; the QPointer is null if it is already gone, and
    // deleting null does nothing.
    delete m_dialog.data();
}

int HebrewLibrary::asked(const kit::Question &question) {
    m_asking = true;
    // The guard clears the flag on every way out, including an exception from ask; a flag left set
    // would block start, undo and the offer from then on.
    const auto reset = qScopeGuard([this] { m_asking = false; });
    return ask(question);
}

void HebrewLibrary::run(const QString &label, Work work, Done on_done, bool stoppable) {
    if (m_worker.joinable())
        m_worker.join(); // the previous run has finished: its result was handled
    m_bridge = std::make_unique<Bridge>();
    auto *dialog = new QProgressDialog(label, QStringLiteral("עצור"), 0, 100);
    m_dialog = dialog;
    kit::rtl_window(dialog, kit::APP_NAME);
    // The window shows at once, and reaching the maximum neither hides nor resets it: it stays
    // until the finished handler closes it.
    dialog->setMinimumDuration(0);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    if (!stoppable)
        dialog->setCancelButton(nullptr);
    // Each run gets its own flag, shared by the window, the worker and the destructor, so a stop
    // meant for one run cannot carry over to the next.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    m_stop = stop;
    connect(dialog, &QProgressDialog::canceled, dialog, [stop] { *stop = true; });
    // The worker emits this signal but the dialog lives on the GUI thread, so Qt queues the call
    // and the widget is touched only there.
    connect(m_bridge.get(), &Bridge::progress, dialog, [dialog](int done, int total) {
        // A maximum of 0 would turn the bar into a busy indicator, so a total of 0 is raised to 1.
        dialog->setMaximum(std::max(total, 1));
        dialog->setValue(done);
    });
    // The worker fills one of these two before it emits finished, and the GUI thread reads them
    // only in that signal's handler, so they need no lock.
    auto result = std::make_shared<std::any>();
    auto failure = std::make_shared<std::exception_ptr>();
    connect(m_bridge.get(), &Bridge::finished, this, [this, stop, result, failure, on_done = std::move(on_done)] {
        // Read before the window is closed: closing a QProgressDialog emits canceled, which sets
        // this same flag and would make a completed run look stopped.
        const bool stopped = *stop;
        if (m_dialog) {
            m_dialog->close();
            m_dialog->deleteLater();
        }
        // Cleared before the callback, which may itself start the next run, as confirm does.
        m_busy = false;
        if (*failure) {
            m_notify(QStringLiteral(
                "⚠️ משהו השתבש ולא סיימתי. נסה שוב, ואם זה חוזר שלח דיווח 🐞."));
            return;
        }
        core::guard::call([&] { on_done(*result, stopped); });
    });
    // Started from a window that runs modally (the settings window), the progress window is modal
    // too, so it stays above that window and its stop button takes the click; from the tray it
    // leaves the other windows usable.
    if (QApplication::activeModalWidget())
        kit::make_modal(dialog);
    dialog->show();
    m_busy = true;
    // The raw pointer stays valid for the thread's life, because run joins the old worker before
    // it replaces m_bridge.
    Bridge *bridge = m_bridge.get();
    m_worker = std::thread([bridge, stop, result, failure, work = std::move(work)] {
        try {
            *result = work([bridge](int done, int total) { emit bridge->progress(done, total); },
                           [stop] { return stop->load(); });
        } catch (...) {
            *failure = std::current_exception();
            qCCritical(lcHebrewLibrary) << "hebrew library" << '\n' << core::guard::describe(*failure).text();
        }
        // Emitted after a failure too; without it the window would stay open and m_busy would stay
        // set.
        emit bridge->finished();
    });
}

void HebrewLibrary::start(const QString &direction) {
    if (m_busy || m_asking)
        return;
    const QStringList paths = candidates(*m_library);
    if (paths.isEmpty()) {
        asked({title_of(direction), QStringLiteral("לא מצאתי שירים עם עברית בספרייה."), {}});
        return;
    }
    // Kept for the message shown when the plan is empty: with 200 candidates and nothing to
    // change, confirm can still say that 200 were checked.
    const qsizetype checked = paths.size();
    run(
        QStringLiteral("בודק ") + kit::grouped(checked) + QStringLiteral(" שירים עם עברית… (רק קורא, לא משנה כלום)"),
        [paths, direction](const hebrew::hebtag::Progress &progress, const hebrew::hebtag::Stop &stop) {
            // The lambda holds its own copies of the paths and direction, so the worker does not
            // touch this object's members.
            return std::any(hebrew::hebtag::plan_library(paths, direction, progress, stop));
        },
        [this, direction, checked](const std::any &r, bool stopped) {
            confirm(direction, std::any_cast<QList<PlanItem>>(r), stopped, checked);
        },
        true);
}

void HebrewLibrary::confirm(const QString &direction, const QList<PlanItem> &plan, bool stopped, qsizetype checked) {
    const bool normal = direction == QLatin1String("normal");
    // Tested before the plan, since a stopped plan covers only part of the songs; planning writes
    // no tags, so there is nothing to put back.
    if (stopped) {
        m_notify(QStringLiteral("עצרתי. לא שיניתי כלום."));
        return;
    }
    if (plan.isEmpty()) {
        asked({title_of(direction),
               QStringLiteral("בדקתי ") + kit::grouped(checked) + QStringLiteral(" שירים עם עברית — כולם ") +
                   (normal ? QStringLiteral("כבר בעברית רגילה") : QStringLiteral("כבר מותאמים ל-Traktor")) +
                   QStringLiteral(". אין מה לשנות."),
               {}});
        return;
    }
    QStringList examples;
    // At most eight examples: a plan of 3 shows 3, a plan of 500 shows 8.
    for (qsizetype i = 0; i < std::min<qsizetype>(8, plan.size()); ++i)
        examples << QStringLiteral("• ") + display_name(plan[i].old_names) + QStringLiteral("  ←  ") +
                        display_name(plan[i].new_names);
    const QString info =
        (normal
             ? QStringLiteral("רק התגים בקבצים משתנים (לא שמות הקבצים). Traktor נשאר כמו שהוא ומציג שמות קריאים.")
             : QStringLiteral("רק התגים בקבצים משתנים (לא שמות הקבצים). Traktor יתעדכן כשהוא סגור (אני מעדכן לבד).")) +
        QStringLiteral("\nנשמר גיבוי, ואפשר לבטל מהתפריט של האייקון.");
    const QString count = kit::grouped(plan.size());
    const int answer =
        asked({title_of(direction),
               count + QStringLiteral(" שירים ישתנו. דוגמאות (לפני ← אחרי):") + QStringLiteral("\n\n") +
                   examples.join(QLatin1Char('\n')),
               info,
               {{QStringLiteral("כן, לשנות ") + count + QStringLiteral(" שירים"), QMessageBox::AcceptRole},
                {QStringLiteral("ביטול"), QMessageBox::RejectRole}},
               1});
    // The answer is the button's place: 0 is yes, 1 is cancel and -1 is a box closed without a
    // click, so only an explicit yes goes on to write.
    if (answer != 0)
        return;
    // "עצור" stops the write between two songs; what was written is reported and can be undone.
    run(
        QStringLiteral("משנה ") + count + QStringLiteral(" שירים…"),
        [plan, direction](const hebrew::hebtag::Progress &progress, const hebrew::hebtag::Stop &stop) {
            return std::any(hebrew::hebtag::apply_library(plan, direction, progress, stop));
        },
        [this, direction](const std::any &r, bool) {
            // The stopped flag is ignored because the written list is already exact, whether the
            // run was cut short or some songs failed.
            done(direction, std::any_cast<hebrew::hebtag::Applied>(r).written);
        },
        true);
}

void HebrewLibrary::done(const QString &direction, const QStringList &written) {
    m_library->add_files(written);
    // This direction queues nothing for Traktor, so it returns before the Traktor step.
    if (direction == QLatin1String("normal")) {
        m_notify(QStringLiteral("החזרתי לעברית רגילה ") + kit::grouped(written.size()) +
                 QStringLiteral(
                     " שירים ✔ ב-Rekordbox: סמן את השירים ← קליק ימני ← Reload Tag. אפשר לבטל מהתפריט של האייקון."));
        return;
    }
    traktor_note(QStringLiteral("התאמתי ל-Traktor ") + kit::grouped(written.size()) + QStringLiteral(" שירים ✔"));
}

void HebrewLibrary::traktor_note(const QString &head) {
    // The new names were already queued during the write or undo, so with Traktor open only the
    // message differs and the collection is left alone.
    if (traktor_running()) {
        m_notify(head + QStringLiteral(" ב-Traktor השמות יתעדכנו כשתסגור אותו (אני מעדכן לבד)."));
        return;
    }
    const int n = apply_traktor();
    m_library->refresh();
    m_notify(head + QStringLiteral(" עודכן גם ב-Traktor (") + QString::number(n) + QStringLiteral(")."));
}

std::optional<QString> HebrewLibrary::undo_label() const {
    // The newest backup by modification time decides the label. An undone backup is renamed away
    // from .json, so the label then moves to the change before it, or to none.
    const std::optional<hebrew::hebtag::Backup> b = hebrew::hebtag::last_backup();
    if (!b)
        return std::nullopt;
    return QStringLiteral("↶ בטל: ") + (b->direction == QLatin1String("normal")
                                            ? QStringLiteral("החזרת עברית רגילה לכל הספרייה")
                                            : QStringLiteral("התאמה ל-Traktor של כל הספרייה"));
}

void HebrewLibrary::undo() {
    const std::optional<hebrew::hebtag::Backup> b = hebrew::hebtag::last_backup();
    // The backup is looked up before the question, and the open question blocks start, so the one
    // confirmed is the one undone.
    if (!b || m_busy || m_asking)
        return;
    const int answer =
        asked({QStringLiteral("ביטול"),
               QStringLiteral("להחזיר את כל השירים בדיוק למה שהיה לפני השינוי האחרון?"),
               {},
               {{QStringLiteral("כן, לבטל"), QMessageBox::AcceptRole}, {QStringLiteral("לא"), QMessageBox::RejectRole}},
               1});
    if (answer != 0)
        return;
    // The undo runs to its end: half an undo would leave a backup that no longer says what was there.
    run(
        QStringLiteral("מחזיר למה שהיה…"),
        [path = b->path](const hebrew::hebtag::Progress &, const hebrew::hebtag::Stop &) {
            // No progress callback is passed on, so the bar does not advance during an undo.
            return std::any(hebrew::hebtag::undo_library(path));
        },
        [this, direction = b->direction](const std::any &r, bool) { undone(direction, std::any_cast<QStringList>(r)); },
        false);
}

void HebrewLibrary::undone(const QString &direction, const QStringList &written) {
    m_library->add_files(written);
    const QString text =
        QStringLiteral("ביטלתי ✔ ") + kit::grouped(written.size()) + QStringLiteral(" שירים חזרו למה שהיה.");
    // The direction is that of the change just undone. Undoing a Traktor change queues the old
    // names again, so Traktor's collection has to follow; undoing a normal one queues nothing.
    if (direction == QLatin1String("normal"))
        m_notify(text);
    else
        traktor_note(text);
}

bool HebrewLibrary::offer_for_rekordbox() {
    if (m_asking)
        return false;
    m_offering = true;
    const auto reset = qScopeGuard([this] { m_offering = false; });
    const int answer = asked(
        {QStringLiteral("Rekordbox"),
         QStringLiteral("Rekordbox מציג עברית רגילה, ושירים שהפכת בשביל Traktor ייראו בו הפוכים."),
         QStringLiteral("להחזיר עברית רגילה בכל הספרייה? (Traktor נשאר כמו שהוא; אפשר גם אחר כך מהתפריט של האייקון)"),
         {{QStringLiteral("כן, לבדוק את הספרייה"), QMessageBox::AcceptRole},
          {QStringLiteral("לא עכשיו"), QMessageBox::RejectRole}},
         1});
    // Called once asked has returned and cleared m_asking; from inside the question start would do
    // nothing.
    if (answer == 0)
        start(QStringLiteral("normal"));
    // Both buttons (0 and 1) count as answered; only -1 gives false.
    return answer >= 0;
}

void HebrewLibrary::withdraw_offer() {
    // The box runs modally: the modal window on top is it (a close would count as its escape
    // button, an answer; ending it so leaves no button clicked).
    if (!m_offering)
        return;
    // The cast gives null when the top modal window is not a message box, and then nothing is
    // closed.
    if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
        box->done(QDialog::Rejected);
}

} // namespace velmora::hebrew::hebrew_library
