/*
 * Measures the computer's load once per request, shows the result in cards and offers to close the
 * programs the report suggests. check runs the sample on a private one-thread pool and posts the
 * report back to the page's thread, where show_report rebuilds the result card and recommend fills
 * the suggestions. A close button leads through close_later, close_apps and, after a delay,
 * after_close, which ends with a fresh check. m_busy is set by check and cleared by show_report,
 * so samples do not overlap. Widgets are touched only on the page's thread; the worker uses just
 * the operations and the stop flag.
 */
#include "tools/perf_page.h"

#include "kit/bidi.h"
#include "core/guard.h"
#include "kit/settings_look.h"
#include "kit/brand.h"
#include "kit/question.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

namespace velmora::tools::perf_page {

namespace {

// The Unicode right-to-left mark. Lines from load_text begin with a program's name, often a Latin
// one, and without the mark in front that name would set the direction of the whole line.
const QChar RLM(0x200F);

QString rtl(const QString &text) { return RLM + text; }

// A Latin fragment inside a Hebrew line ("2.1 GB", the program's name) keeps its own order.
QString iso(const QString &text) { return kit::ltr(text); }

// The programs' names listed in a Hebrew line, each in its own direction: loose, Latin names and
// the commas between them were one left-to-right run, read from its last name.
QString names_of(const QList<tools::sysload::App> &apps) {
    QStringList names;
    for (const tools::sysload::App &a : apps)
        names << kit::own_direction(a.name);
    return names.join(QStringLiteral(", "));
}

// "name  —  מעבד 12%  ·  זיכרון 1.5 GB"
QString load_text(const tools::sysload::App &a) {
    return a.name + QStringLiteral("  —  מעבד ") + whole(a.cpu) + QStringLiteral("%  ·  זיכרון ") +
           iso(fmt_mem(a.mem_mb));
}

} // namespace

// Rounds to the nearest whole number; under the default rounding mode halves go to the even
// neighbour, so 2.5 gives 2 and 3.5 gives 4.
QString whole(double value) { return QString::number(static_cast<qint64>(std::nearbyint(value))); }

// Switches unit at 1024: 1000 reads "1000 MB", 1024 reads "1.0 GB" and 1536 reads "1.5 GB".
QString fmt_mem(double mb) {
    if (mb >= 1024) {
        char text[64];
        std::snprintf(text, sizeof text, "%.1f", mb / 1024);
        return QString::fromLatin1(text) + QStringLiteral(" GB");
    }
    return whole(mb) + QStringLiteral(" MB");
}

Ops default_ops() {
    Ops ops;
    // The stop flag is passed on by address, so it must outlive the sample; the destructor waits
    // for the worker for that reason.
    ops.sample = [](const std::atomic<bool> &stop) { return tools::sysload::sample(1.5, &stop); };
    ops.close_app = tools::sysload::close_app;
    ops.still_running = tools::sysload::still_running;
    ops.force_close = tools::sysload::force_close;
    ops.open_power_settings = tools::sysload::open_power_settings;
    return ops;
}

PerfPanel::PerfPanel(QWidget *parent) : PerfPanel(default_ops(), parent) {}

PerfPanel::PerfPanel(Ops ops, QWidget *parent)
    : QWidget(parent), m_ops(std::move(ops)), m_pool(std::make_unique<QThreadPool>()) {
    // With a pool of its own, the page can wait for its own job on destruction without waiting for
    // unrelated work in the global pool.
    m_pool->setMaxThreadCount(1);
    // The settings window runs right to left; alone the page does the same.
    setLayoutDirection(Qt::RightToLeft);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(10);

    m_check = kit::button(
        QStringLiteral("בדוק עכשיו"), [this] { check(); }, QStringLiteral("primary"));
    lay->addWidget(
        kit::card(QStringLiteral("🔍 בדיקת עומס"),
                  QStringLiteral("בודק פעם אחת (כ-2 שניות) מה מעמיס על המעבד והזיכרון. הבדיקה לא סוגרת ולא משנה כלום."),
                  {m_check}));

    // Makes a hidden card and hands its inner layout back through the reference, so the member
    // layouts stay in place while show_report empties and refills them. The frames remain hidden
    // until the first report.
    auto make_card = [lay](QVBoxLayout *&inner) {
        auto *frame = new QFrame;
        frame->setObjectName(QStringLiteral("card"));
        inner = new QVBoxLayout(frame);
        inner->setContentsMargins(16, 13, 16, 13);
        inner->setSpacing(6);
        frame->hide();
        lay->addWidget(frame);
        return frame;
    };
    m_result = make_card(m_rlay);
    m_recs = make_card(m_clay);

    auto *note = new QLabel(rtl(
        QStringLiteral(
            "🛡 לעולם לא מוצעות לסגירה: תוכנות התקלוט, דרייברים ותוכנות של כרטיסי קול ובקרים, "
            "אנטי-וירוס, חלקי מערכת ו-") +
        iso(kit::APP_NAME) +
        QStringLiteral(
            " עצמה. סגירה היא תמיד \"יציאה\" רגילה (התוכנה יכולה לשאול אם לשמור), וסגירה בכוח רק אחרי שאלה.")));
    note->setObjectName(QStringLiteral("cardText"));
    note->setWordWrap(true);
    lay->addWidget(note);
}

PerfPanel::~PerfPanel() {
    // The order matters: the flag asks a running sample to end, clear drops a job that has not
    // started, and the wait keeps m_ops and m_stop alive until the worker has finished with them.
    // Destruction therefore blocks for as long as the sample takes to return.
    m_stop = true;
    m_pool->clear();
    m_pool->waitForDone();
}

void PerfPanel::check() {
    // A request during a running sample is dropped, not queued; the report on its way serves both.
    if (m_busy)
        return;
    m_busy = true;
    m_check->setEnabled(false);
    m_check->setText(rtl(QStringLiteral("⏳ בודק…")));
    m_pool->start([this] {
        tools::sysload::Report rep;
        // An exception must not leave a pool job, as that would end the program. It becomes a
        // report with its error set, so show_report still runs and releases the button.
        try {
            rep = m_ops.sample(m_stop);
        } catch (...) {
            const core::guard::Failure f = core::guard::describe(std::current_exception());
            core::guard::log_uncaught(std::current_exception());
            rep = {};
            rep.error = f.text();
        }
        // Queued to the page: once the page is gone, the answer goes with it.
        QMetaObject::invokeMethod(
            this, [this, rep] { core::guard::call([&] { show_report(rep); }); }, Qt::QueuedConnection);
    });
}

void PerfPanel::show_report(const tools::sysload::Report &rep) {
    // Released before the cards are rebuilt, so an exception further down still leaves the page
    // ready for another check.
    m_busy = false;
    m_check->setEnabled(true);
    m_check->setText(rtl(QStringLiteral("בדוק שוב")));
    clear(m_rlay);
    clear(m_clay);
    m_result->show();
    // The error's own text is not shown, only a general message. The suggestions card was just
    // emptied, so it is hidden along with its outdated advice.
    if (!rep.error.isEmpty()) {
        m_rlay->addWidget(
            label(QStringLiteral("לא הצלחתי לבדוק עכשיו. נסה שוב בעוד רגע."), QStringLiteral("cardText"), RED, true));
        m_recs->hide();
        return;
    }
    // Any level other than high or busy is shown as a free computer.
    const QString level = rep.level();
    if (level == QLatin1String("high"))
        m_rlay->addWidget(label(QStringLiteral("🔴 המחשב עמוס מאוד. זה יכול לגרום לקפיצות בסאונד ולטעינה איטית."),
                                QStringLiteral("cardText"), RED, true));
    else if (level == QLatin1String("busy"))
        m_rlay->addWidget(label(
            QStringLiteral(
                "🟡 המחשב עמוס חלקית. כדאי לסגור את מה שלא צריך בזמן הסט."),
            QStringLiteral("cardText"), AMBER, true));
    else
        m_rlay->addWidget(
            label(QStringLiteral("✅ המחשב פנוי. אין צורך לסגור כלום."), QStringLiteral("cardText"), GREEN, true));

    QString status = QStringLiteral("מעבד בשימוש: ") + whole(rep.cpu_total) + QLatin1Char('%');
    // A total of zero means there is no memory figure to show, so that part is left out.
    if (rep.mem_total_mb != 0)
        status += QStringLiteral("   ·   זיכרון פנוי: ") + iso(fmt_mem(rep.mem_free_mb)) + QStringLiteral(" מתוך ") +
                  iso(fmt_mem(rep.mem_total_mb));
    // Smaller shares would read as 0%: 0.4 is left out, while 0.7 appears as 1%.
    if (rep.dj_cpu >= 0.5)
        status += QStringLiteral("   ·   תוכנת התקלוט: ") + whole(rep.dj_cpu) + QLatin1Char('%');
    m_rlay->addWidget(label(status, QStringLiteral("status")));

    // One row serves both states. When both are set the low-power text wins, since it names
    // something the DJ can switch off.
    if (rep.on_battery || rep.low_power) {
        auto *row = new QHBoxLayout;
        row->addWidget(label(rep.low_power
                                 ? QStringLiteral("🔋 המחשב במצב חיסכון בסוללה, שמאט את המעבד. כבה אותו בזמן סט.")
                                 : QStringLiteral("🔌 המחשב עובד על סוללה. בסט כדאי לחבר לחשמל: על סוללה המעבד "
                                                  "לפעמים מאט את עצמו.")),
                       1);
        row->addWidget(kit::button(QStringLiteral("פתח הגדרות חשמל"), [this] { m_ops.open_power_settings(); }));
        m_rlay->addLayout(row);
    }

    m_rlay->addWidget(label(QStringLiteral("מה הכי מעמיס עכשיו:"), QStringLiteral("cardText"), {}, true));
    // Shows the first eight at most, in the report's order. Programs that cannot be closed are
    // listed too, with the reason in place of the closing note.
    for (qsizetype i = 0; i < rep.apps.size() && i < 8; ++i) {
        const tools::sysload::App &a = rep.apps[i];
        m_rlay->addWidget(
            label(load_text(a) + QStringLiteral("  ·  ") + (a.closable ? QStringLiteral("אפשר לסגור") : a.why_not)));
    }
    recommend(rep);
}

void PerfPanel::recommend(const tools::sysload::Report &rep) {
    // A list of its own, because the buttons below outlive the report, which is gone once
    // show_report has returned. For the same reason their handlers capture programs by value.
    const QList<tools::sysload::App> apps = rep.suggestions();
    m_recs->show();
    m_clay->addWidget(label(QStringLiteral("💡 המלצות"), QStringLiteral("cardText"), {}, true));
    if (apps.isEmpty()) {
        m_clay->addWidget(
            label(QStringLiteral("אין תוכנה פתוחה שכדאי לסגור. הכול בסדר."), QStringLiteral("cardText"), GREEN));
        return;
    }
    m_clay->addWidget(label(QStringLiteral("התוכנות האלה פתוחות, לא קשורות לתקלוט וצורכות משאבים. סגירה שלהן תפנה "
                                           "מקום לתוכנת התקלוט:")));
    for (const tools::sysload::App &a : apps) {
        auto *row = new QHBoxLayout;
        row->addWidget(label(load_text(a)), 1);
        row->addWidget(kit::button(QStringLiteral("סגור"), [this, a] { close_later({a}); }));
        m_clay->addLayout(row);
    }
    // With a single suggestion this button would do the same as the one in its row.
    if (apps.size() > 1) {
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(kit::button(
            QStringLiteral("סגור את כל ה-%1 המומלצות").arg(apps.size()), [this, apps] { close_later(apps); },
            QStringLiteral("primary")));
        m_clay->addLayout(row);
    }
}

// The list is copied into the queued call because the reference may point into the clicked
// button's handler, which is destroyed with the button when a new report clears the card.
void PerfPanel::close_later(const QList<tools::sysload::App> &apps) {
    // After the click has returned: a report that arrives while the question is open replaces
    // the button that asked.
    QMetaObject::invokeMethod(
        this, [this, apps] { core::guard::call([&] { close_apps(apps); }); }, Qt::QueuedConnection);
}

bool PerfPanel::ask(const QString &title, const QString &text, const QString &yes, const QString &no, int icon) {
    kit::Question question{{}, rtl(title), rtl(text), {{yes, QMessageBox::YesRole}, {no, QMessageBox::NoRole}}, -1, 1};
    question.icon = static_cast<QMessageBox::Icon>(icon);
    // The yes button stands first in the list, so only index 0 counts as consent; any other result
    // is a no.
    return kit::ask(question, this) == 0;
}

void PerfPanel::close_apps(const QList<tools::sysload::App> &apps) {
    if (apps.isEmpty())
        return;
    if (!ask(QStringLiteral("לסגור את ") + names_of(apps) + QLatin1Char('?'),
             QStringLiteral("כל תוכנה תקבל בקשת יציאה רגילה. אם יש בה משהו שלא נשמר, היא תשאל אותך לפני שהיא נסגרת."),
             QStringLiteral("כן, סגור"), QStringLiteral("ביטול"), QMessageBox::Question))
        return;
    QList<tools::sysload::App> sent, failed;
    for (const tools::sysload::App &a : apps) {
        // Starts as false, so a program counts as sent only when close_app reports success; the
        // others go to failed and are taken up again in after_close.
        bool ok = false;
        core::guard::call([&] { ok = m_ops.close_app(a); });
        (ok ? sent : failed) << a;
    }
    // The button stays disabled during the wait, which gives the programs time to quit or to ask
    // about unsaved work.
    m_check->setText(rtl(QStringLiteral("⏳ סוגר…")));
    m_check->setEnabled(false);
    // Tied to the page: once the page is gone, its re-check goes too.
    QTimer::singleShot(m_ops.close_wait_ms, this,
                       [this, sent, failed] { core::guard::call([&] { after_close(sent, failed); }); });
}

void PerfPanel::after_close(const QList<tools::sysload::App> &sent, const QList<tools::sysload::App> &failed) {
    // Whatever happens below, the page comes back with a fresh check.
    struct Again {
        PerfPanel *page;
        // Runs on every way out of after_close, early returns and exceptions included, so the
        // button does not stay on its closing text.
        ~Again() {
            // A check already under way would make check return at once. Only the text is put
            // right here, and show_report enables the button when that report arrives.
            if (page->m_busy) {
                page->m_check->setText(rtl(QStringLiteral("⏳ בודק…")));
                return;
            }
            page->m_check->setEnabled(true);
            page->check();
        }
    } again{this};
    QList<tools::sysload::App> left;
    for (const tools::sysload::App &a : sent)
        if (m_ops.still_running(a))
            left << a;
    // Programs whose request failed are added without asking whether they still run. With A and B
    // sent, B gone and C failed, the question names A and C.
    left << failed;
    if (left.isEmpty())
        return;
    if (!ask(names_of(left) + QStringLiteral(" עדיין פתוח"),
             QStringLiteral("ייתכן שהוא מחכה לתשובה שלך (למשל \"לשמור?\"). אפשר לעבור אליו ולסגור בעצמך, או לסגור "
                            "בכוח. בסגירה בכוח מה שלא נשמר בו יאבד."),
             QStringLiteral("סגור בכוח"), QStringLiteral("השאר פתוח"), QMessageBox::Warning))
        return;
    // Reached only after a second, explicit consent, since unsaved work is lost here. The check
    // that follows on return then measures the load without these programs' help being assumed.
    for (const tools::sysload::App &a : left)
        m_ops.force_close(a);
}

// The object name picks the style rule for the label. A style sheet of its own is set only for a
// colour or bold text, so plain labels keep the look of that rule. The label has no parent until
// the caller adds it to a layout.
QLabel *PerfPanel::label(const QString &text, const QString &obj, const QString &color, bool bold) {
    auto *l = new QLabel(rtl(text));
    l->setObjectName(obj);
    l->setWordWrap(true);
    QString style;
    if (!color.isEmpty())
        style += QStringLiteral("color: ") + color + QLatin1Char(';');
    if (bold)
        style += QStringLiteral("font-weight: 600; font-size: 14px;");
    if (!style.isEmpty())
        l->setStyleSheet(style);
    return l;
}

void PerfPanel::clear(QLayout *lay) {
    // takeAt hands over ownership of the item, hence the delete at the end of each round. It
    // returns null on an empty layout, which ends the loop.
    while (QLayoutItem *item = lay->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // deleteLater acts only when control is back in the event loop, so the old widget is
            // hidden now to keep it from showing among the new ones.
            w->hide();
            w->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            // Rows are nested layouts, and deleting a layout does not delete the widgets it
            // arranges, so they are cleared first. A stretch is neither widget nor layout and
            // needs only the delete.
            clear(inner);
        }
        delete item;
    }
}

} // namespace velmora::tools::perf_page
