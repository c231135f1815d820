// The performance page driven offscreen: the report as the DJ reads it, the one check at a time on
// the page's own worker, and the closing flow (gently first, by force only after a second yes),
// over scripted closes and against processes the test starts.
#include "tools/perf_page.h"

#include "platform/sysutil.h"

#include "child_process.h"
#include "qt_print.h"
#include "kit/bidi.h"
#include "kit/settings_look.h"
#include "shown_texts.h"
#include "tools_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace velmora;
using velmora::toolstest::RLM;
using namespace velmora::tools::perf_page;
using tools::sysload::App;
using tools::sysload::Report;
using toolstest::answer_next_box;

namespace {

App app(const QString &name, double cpu, double mem, bool closable = true, const QString &why = {}) {
    App a;
    a.name = name;
    a.cpu = cpu;
    a.mem_mb = mem;
    a.closable = closable;
    a.why_not = why;
    a.key = QStringLiteral("/usr/bin/") + name.toLower();
    return a;
}

// The texts shown in a card, top to bottom, without the leading mark and the isolates around
// Latin fragments (labels and buttons).
QStringList shown(const QWidget *card) {
    QStringList out;
    for (const QWidget *w : card->findChildren<QWidget *>()) {
        if (w->isHidden())
            continue;
        QString t;
        if (auto *l = qobject_cast<const QLabel *>(w))
            t = l->text();
        else if (auto *b = qobject_cast<const QPushButton *>(w))
            t = QStringLiteral("[") + b->text().mid(1) + QStringLiteral("]");
        else
            continue;
        t.remove(QChar(0x2066)).remove(QChar(0x2069));
        out << (t.startsWith(RLM) ? t.mid(1) : t);
    }
    return out;
}

QLabel *label_with(const QWidget *card, const QString &part) {
    for (QLabel *l : card->findChildren<QLabel *>())
        if (!l->isHidden() && l->text().contains(part))
            return l;
    return nullptr;
}

QPushButton *button_with(const QWidget *w, const QString &part) {
    for (QPushButton *b : w->findChildren<QPushButton *>())
        if (!b->isHidden() && b->text().contains(part))
            return b;
    return nullptr;
}

// A page whose checks answer with the reports the test gives, one per check.
struct Scripted {
    QList<Report> reports;
    int samples = 0;
    QStringList did; // "close A", "running A", "force A", "power"
    QSet<QString> refuse, gone;

    Ops ops(int wait_ms = 50) {
        Ops o;
        o.sample = [this](const std::atomic<bool> &) {
            ++samples;
            return reports.isEmpty() ? Report{} : reports.takeFirst();
        };
        o.close_app = [this](const App &a) {
            did << QStringLiteral("close ") + a.name;
            return !refuse.contains(a.name);
        };
        o.still_running = [this](const App &a) {
            did << QStringLiteral("running ") + a.name;
            return !gone.contains(a.name);
        };
        o.force_close = [this](const App &a) {
            did << QStringLiteral("force ") + a.name;
            return true;
        };
        o.open_power_settings = [this] { did << QStringLiteral("power"); };
        o.close_wait_ms = wait_ms;
        return o;
    }
};

// The check has ended and its rows are on the page (a row added to a shown card appears once the
// event loop has run).
bool checked(PerfPanel &page) {
    const bool done = QTest::qWaitFor([&] { return !page.busy(); }, 10000);
    QTest::qWait(20);
    return done;
}

void run_check(PerfPanel &page) {
    QTest::mouseClick(page.check_btn(), Qt::LeftButton);
    ASSERT_TRUE(checked(page));
}

TEST(PerfFormat, WholeNumbersAndMemoryRoundHalvesToEven) {
    const std::pair<double, const char *> mem[] = {
        {0, "0 MB"},      {1023.4, "1023 MB"}, {1023.6, "1024 MB"}, {1024, "1.0 GB"}, {1280, "1.2 GB"},
        {1536, "1.5 GB"}, {16384, "16.0 GB"},  {2.5, "2 MB"},       {3.5, "4 MB"},    {1331.2, "1.3 GB"},
    };
    for (const auto &[mb, text] : mem)
        EXPECT_EQ(fmt_mem(mb), QString::fromUtf8(text)) << mb;
    EXPECT_EQ(whole(12.5), QStringLiteral("12"));
    EXPECT_EQ(whole(13.5), QStringLiteral("14"));
    EXPECT_EQ(whole(0.6), QStringLiteral("1"));
}

TEST(PerfPage, NothingRunsBeforeThePressAndOneCheckAtATime) {
    Scripted s;
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    Ops ops = s.ops();
    ops.sample = [&](const std::atomic<bool> &) {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return release; });
        ++s.samples;
        return Report{};
    };
    PerfPanel page(ops);
    page.show();
    QTest::qWait(20);
    EXPECT_EQ(s.samples, 0);
    EXPECT_TRUE(page.result_card()->isHidden());
    EXPECT_TRUE(page.recs_card()->isHidden());
    EXPECT_EQ(page.check_btn()->text(), RLM + QStringLiteral("בדוק עכשיו"));
    EXPECT_TRUE(page.check_btn()->isEnabled());

    QTest::mouseClick(page.check_btn(), Qt::LeftButton);
    EXPECT_TRUE(page.busy());
    EXPECT_FALSE(page.check_btn()->isEnabled());
    EXPECT_EQ(page.check_btn()->text(), RLM + QStringLiteral("⏳ בודק…"));
    page.check(); // a second call while busy does nothing
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(checked(page));
    QTest::qWait(50);
    EXPECT_EQ(s.samples, 1);
    EXPECT_EQ(page.check_btn()->text(), RLM + QStringLiteral("בדוק שוב"));
    EXPECT_TRUE(page.check_btn()->isEnabled());
    EXPECT_FALSE(page.result_card()->isHidden());
}

TEST(PerfPage, ReportsAsTheDjReadsThem) {
    Report base;
    base.cpu_total = 12.5;
    base.mem_total_mb = 16384;
    base.mem_free_mb = 6246.4;

    struct Case {
        const char *what;
        Report rep;
        QStringList result; // the result card, top to bottom
        QString head_style;
    };
    Report busy = base;
    busy.cpu_total = 45;
    busy.dj_cpu = 0.5;
    busy.on_battery = true;
    Report high = base;
    high.cpu_total = 71.4;
    high.mem_total_mb = 0;
    high.dj_cpu = 0.6;
    high.low_power = true;
    Report quiet_dj = base;
    quiet_dj.dj_cpu = 0.4;
    const QString tail = QStringLiteral("מה הכי מעמיס עכשיו:");
    const Case cases[] = {
        {"ok",
         base,
         {"✅ המחשב פנוי. אין צורך לסגור כלום.", "מעבד בשימוש: 12%   ·   זיכרון פנוי: 6.1 GB מתוך 16.0 GB", tail},
         "color: #8FD18B;font-weight: 600; font-size: 14px;"},
        {"busy, on battery, the DJ program at a half",
         busy,
         {"🟡 המחשב עמוס חלקית. כדאי לסגור את מה שלא צריך בזמן הסט.",
          "מעבד בשימוש: 45%   ·   זיכרון פנוי: 6.1 GB מתוך 16.0 GB   ·   תוכנת התקלוט: 0%",
          "🔌 המחשב עובד על סוללה. בסט כדאי לחבר לחשמל: על סוללה המעבד לפעמים מאט את עצמו.", "[פתח הגדרות חשמל]", tail},
         "color: #E8C26A;font-weight: 600; font-size: 14px;"},
        {"high, low power, no memory figure",
         high,
         {"🔴 המחשב עמוס מאוד. זה יכול לגרום לקפיצות בסאונד ולטעינה איטית.", "מעבד בשימוש: 71%   ·   תוכנת התקלוט: 1%",
          "🔋 המחשב במצב חיסכון בסוללה, שמאט את המעבד. כבה אותו בזמן סט.", "[פתח הגדרות חשמל]", tail},
         "color: #E8907A;font-weight: 600; font-size: 14px;"},
        {"the DJ program under a half is left out",
         quiet_dj,
         {"✅ המחשב פנוי. אין צורך לסגור כלום.", "מעבד בשימוש: 12%   ·   זיכרון פנוי: 6.1 GB מתוך 16.0 GB", tail},
         "color: #8FD18B;font-weight: 600; font-size: 14px;"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scripted s;
        s.reports = {c.rep};
        PerfPanel page(s.ops());
        page.show();
        run_check(page);
        EXPECT_EQ(shown(page.result_card()), c.result);
        QLabel *head = label_with(page.result_card(), c.result.front());
        ASSERT_TRUE(head);
        EXPECT_EQ(head->styleSheet(), c.head_style);
        EXPECT_EQ(label_with(page.result_card(), QStringLiteral("מעבד בשימוש"))->objectName(),
                  QStringLiteral("status"));
        EXPECT_TRUE(label_with(page.result_card(), QStringLiteral("מעבד בשימוש"))->styleSheet().isEmpty());
        // "6.1 GB" keeps its order inside the Hebrew line.
        if (c.rep.mem_total_mb != 0) {
            EXPECT_TRUE(label_with(page.result_card(), QStringLiteral("מעבד בשימוש"))
                            ->text()
                            .contains(QChar(0x2066) + QStringLiteral("6.1 GB") + QChar(0x2069)));
        }
        // No suggestion: the green all-clear.
        EXPECT_EQ(shown(page.recs_card()), (QStringList{"💡 המלצות", "אין תוכנה פתוחה שכדאי לסגור. הכול בסדר."}));
        if (QPushButton *power = button_with(page.result_card(), QStringLiteral("חשמל"))) {
            QTest::mouseClick(power, Qt::LeftButton);
            EXPECT_EQ(s.did, QStringList{"power"});
        }
    }
}

TEST(PerfPage, ListsEightProgramsAndOffersTheSuggestions) {
    Report rep;
    rep.cpu_total = 30;
    rep.apps = {app(QStringLiteral("Spotify"), 3, 100),
                app(QStringLiteral("Traktor"), 20.5, 900, false, tools::sysload::WHY_PROTECTED),
                app(QStringLiteral("gimp"), 40, 2048),
                app(QStringLiteral("syncd"), 1, 10, false, tools::sysload::WHY_BACKGROUND)};
    for (int i = 0; i < 8; ++i)
        rep.apps << app(QStringLiteral("tool%1").arg(i), 0, 5);
    Scripted s;
    s.reports = {rep};
    PerfPanel page(s.ops());
    page.show();
    run_check(page);
    const QStringList result = shown(page.result_card());
    // Headline, status, the heading, then the first 8 programs only.
    ASSERT_EQ(result.size(), 3 + 8);
    EXPECT_EQ(result[3], QStringLiteral("Spotify  —  מעבד 3%  ·  זיכרון 100 MB  ·  אפשר לסגור"));
    EXPECT_EQ(result[4], QStringLiteral("Traktor  —  מעבד 20%  ·  זיכרון 900 MB  ·  ") + tools::sysload::WHY_PROTECTED);
    EXPECT_EQ(result[5], QStringLiteral("gimp  —  מעבד 40%  ·  זיכרון 2.0 GB  ·  אפשר לסגור"));
    EXPECT_EQ(result[10], QStringLiteral("tool3  —  מעבד 0%  ·  זיכרון 5 MB  ·  אפשר לסגור"));
    // Heavy Spotify before gimp; Traktor is never offered.
    EXPECT_EQ(shown(page.recs_card()),
              (QStringList{"💡 המלצות",
                           "התוכנות האלה פתוחות, לא קשורות לתקלוט וצורכות משאבים. סגירה שלהן תפנה מקום לתוכנת התקלוט:",
                           "Spotify  —  מעבד 3%  ·  זיכרון 100 MB", "[סגור]", "gimp  —  מעבד 40%  ·  זיכרון 2.0 GB",
                           "[סגור]", "[סגור את כל ה-2 המומלצות]"}));
    EXPECT_EQ(button_with(page.recs_card(), QStringLiteral("המומלצות"))->objectName(), QStringLiteral("primary"));

    // One suggestion: its row and no close-all button.
    Report one;
    one.apps = {app(QStringLiteral("gimp"), 40, 2048)};
    // A failed check after this one empties both cards; a good one after it brings them back.
    Report failed;
    failed.error = QStringLiteral("no /proc");
    s.reports = {one, failed, one};
    run_check(page);
    EXPECT_EQ(shown(page.recs_card()).filter(QStringLiteral("[")), QStringList{"[סגור]"});
    run_check(page);
    EXPECT_EQ(shown(page.result_card()), QStringList{"לא הצלחתי לבדוק עכשיו. נסה שוב בעוד רגע."});
    EXPECT_EQ(label_with(page.result_card(), QStringLiteral("לא הצלחתי"))->styleSheet(),
              QStringLiteral("color: #E8907A;font-weight: 600; font-size: 14px;"));
    EXPECT_TRUE(page.recs_card()->isHidden());
    EXPECT_EQ(page.check_btn()->text(), RLM + QStringLiteral("בדוק שוב"));
    run_check(page);
    EXPECT_FALSE(page.recs_card()->isHidden());
    EXPECT_EQ(shown(page.result_card()).size(), 4);
}

// Programs' names as the questions list them, each in its own direction: a reader from the right
// meets the first name first.
QString listed(std::initializer_list<const char *> names) {
    QStringList out;
    for (const char *n : names)
        out << kit::own_direction(QString::fromLatin1(n));
    return out.join(QStringLiteral(", "));
}

// The closing flow over scripted closes: what is asked, what is sent, what is forced, in order.
TEST(PerfPage, ClosingAsksFirstAndForcesOnlyAfterTheSecondYes) {
    const App a = app(QStringLiteral("Alpha"), 50, 10), b = app(QStringLiteral("Beta"), 40, 10),
              c = app(QStringLiteral("Gamma"), 30, 10);
    Report rep;
    rep.apps = {a, b, c};
    struct Case {
        const char *what;
        QString first;  // answer to the first question ("" = Escape)
        QString second; // answer to the second; "-" = no second question expected
        QSet<QString> refuse, gone;
        QStringList did;
        QString second_text;
    };
    const Case cases[] = {
        {"the DJ says no", QStringLiteral("ביטול"), "-", {}, {}, {}, {}},
        {"the DJ presses Escape", QString(), "-", {}, {}, {}, {}},
        {"all quit in time",
         QStringLiteral("כן, סגור"),
         "-",
         {},
         {"Alpha", "Beta", "Gamma"},
         {"close Alpha", "close Beta", "close Gamma", "running Alpha", "running Beta", "running Gamma"},
         {}},
        {"B refused, A and C still open, forced",
         QStringLiteral("כן, סגור"),
         QStringLiteral("סגור בכוח"),
         {"Beta"},
         {},
         {"close Alpha", "close Beta", "close Gamma", "running Alpha", "running Gamma", "force Alpha", "force Gamma",
          "force Beta"},
         listed({"Alpha", "Gamma", "Beta"}) + QStringLiteral(" עדיין פתוח")},
        {"B refused and gone meanwhile, kept open",
         QStringLiteral("כן, סגור"),
         QStringLiteral("השאר פתוח"),
         {"Beta"},
         {"Alpha", "Beta", "Gamma"},
         {"close Alpha", "close Beta", "close Gamma", "running Alpha", "running Gamma"},
         listed({"Beta"}) + QStringLiteral(" עדיין פתוח")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scripted s;
        s.refuse = c.refuse;
        s.gone = c.gone;
        s.reports = {rep, rep};
        PerfPanel page(s.ops(300));
        page.show();
        run_check(page);
        ASSERT_EQ(s.samples, 1);
        auto first = answer_next_box(c.first);
        QTest::mouseClick(button_with(page.recs_card(), QStringLiteral("המומלצות")), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return first->seen; }, 5000));
        EXPECT_EQ(first->title, QStringLiteral("DJ Velmora"));
        EXPECT_EQ(first->text, RLM + QStringLiteral("לסגור את ") + listed({"Alpha", "Beta", "Gamma"}) + u'?');
        EXPECT_TRUE(test::misread(first->text, true).isEmpty())
            << test::misread(first->text, true).join(u'\n').toStdString();
        EXPECT_EQ(first->informative,
                  RLM + QStringLiteral(
                            "כל תוכנה תקבל בקשת יציאה רגילה. אם יש בה משהו שלא נשמר, היא תשאל אותך לפני שהיא נסגרת."));
        EXPECT_EQ(first->buttons, (QStringList{"כן, סגור", "ביטול"}));
        if (c.first != QStringLiteral("כן, סגור")) {
            QTest::qWait(400);
            EXPECT_TRUE(s.did.isEmpty());
            EXPECT_EQ(page.check_btn()->text(), RLM + QStringLiteral("בדוק שוב"));
            EXPECT_TRUE(page.check_btn()->isEnabled());
            EXPECT_EQ(s.samples, 1);
            continue;
        }
        // Waiting: only the check button is off.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page.check_btn()->isEnabled(); }, 2000));
        EXPECT_EQ(page.check_btn()->text(), RLM + QStringLiteral("⏳ סוגר…"));
        EXPECT_TRUE(button_with(page.recs_card(), QStringLiteral("המומלצות"))->isEnabled());
        EXPECT_EQ(s.did.filter(QStringLiteral("force")), QStringList{});
        std::shared_ptr<toolstest::BoxAnswer> second;
        if (c.second != QStringLiteral("-"))
            second = answer_next_box(c.second);
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.samples == 2; }, 5000)) << "the fresh check";
        ASSERT_TRUE(checked(page));
        EXPECT_EQ(s.did, c.did);
        if (second) {
            EXPECT_TRUE(second->seen);
            EXPECT_EQ(second->text, RLM + c.second_text);
            EXPECT_TRUE(test::misread(second->text, true).isEmpty())
                << test::misread(second->text, true).join(u'\n').toStdString();
            EXPECT_EQ(second->buttons, (QStringList{"סגור בכוח", "השאר פתוח"}));
            EXPECT_TRUE(second->informative.contains(QStringLiteral("מה שלא נשמר בו יאבד")));
        }
        EXPECT_TRUE(page.check_btn()->isEnabled());
    }
}

// A picture of the page as the settings window shows it, for looking at.
TEST(PerfPage, Picture) {
    Report rep;
    rep.cpu_total = 58.4;
    rep.mem_total_mb = 16384;
    rep.mem_free_mb = 2150;
    rep.dj_cpu = 18.5;
    rep.on_battery = true;
    rep.apps = {app(QStringLiteral("Google Chrome"), 22.5, 2900),
                app(QStringLiteral("Traktor Pro 3"), 18.5, 1400, false, tools::sysload::WHY_PROTECTED),
                app(QStringLiteral("Dropbox"), 4.2, 350),
                app(QStringLiteral("tracker-miner"), 2, 90, false, tools::sysload::WHY_BACKGROUND)};
    Scripted s;
    s.reports = {rep};
    QWidget host;
    host.setObjectName(QStringLiteral("page"));
    host.setStyleSheet(kit::STYLE());
    host.setLayoutDirection(Qt::RightToLeft);
    auto *lay = new QVBoxLayout(&host);
    auto *page = new PerfPanel(s.ops());
    lay->addWidget(page);
    host.resize(660, 200);
    host.show();
    run_check(*page);
    // As wide as the settings window's page, as tall as the page needs at that width.
    host.resize(660, host.heightForWidth(660));
    QTest::qWait(50);
    host.resize(660, std::max(host.heightForWidth(660), host.sizeHint().height()));
    QTest::qWait(50);
    const QString file = toolstest::shots_dir() + QStringLiteral("/perf_page.png");
    ASSERT_TRUE(host.grab().save(file));
}

// Going while a check runs: the worker is told to stop, waited for, and its answer never reaches
// the gone page.
TEST(PerfPage, GoingDuringACheckStopsAndWaitsForTheWorker) {
    std::atomic<bool> stopped_seen{false};
    Ops ops = Scripted{}.ops();
    ops.sample = [&](const std::atomic<bool> &stop) {
        while (!stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stopped_seen = true;
        return Report{};
    };
    {
        PerfPanel page(ops);
        page.check();
        QTest::qWait(30);
    }
    EXPECT_TRUE(stopped_seen);
    QTest::qWait(30); // a queued answer would run here

    // The system's sampler ends its wait at once too: a minute's wait, stopped at once.
    std::atomic<bool> stop{false};
    QElapsedTimer t;
    t.start();
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop = true;
    });
    (void)tools::sysload::sample(60.0, &stop);
    stopper.join();
    EXPECT_LT(t.elapsed(), 20000) << "a generous bound, far below the wait";
}

// ---- real processes ---------------------------------------------------------------------------

// A shell script running `prefix` and then one busy loop per core: the program is heavy enough to
// be offered (3 % of the machine) even where other work keeps every core busy.
QString loops_per_core(const QString &prefix) {
    QString script = prefix;
    for (int i = 1; i < QThread::idealThreadCount(); ++i)
        script += QStringLiteral("while :; do :; done & ");
    return script + QStringLiteral("while :; do :; done");
}

// Busy loops under a name of their own, so that their program is theirs alone.
struct Spinner {
    QTemporaryDir dir{QStringLiteral("/tmp/perf-XXXXXX")};
    QString exe = dir.filePath(QStringLiteral("spinner"));
    test::ChildProcess proc;
    explicit Spinner(const QString &script) {
        EXPECT_TRUE(QFile::copy(QStringLiteral("/bin/sh"), exe));
        EXPECT_TRUE(proc.start(exe, {QStringLiteral("-c"), script}));
    }
    // No loop outlives the test, whatever happened to it.
    ~Spinner() {
        for (const platform::ProcessFacts &p : platform::process_facts())
            if (p.exe == exe)
                platform::stop_process(p.pid, platform::StopSignal::Kill);
    }
};

// The real sampler and closes; the spinner shows no window, so the page is told it may close it
// (its closing functions still check pid and start time before acting). Nothing else on this
// shared machine is shown or offered: the page lists the busiest few, and on a machine busy with
// other work those would push the spinner out.
Ops real_ops(qint64 pid) {
    Ops ops = default_ops();
    ops.sample = [pid](const std::atomic<bool> &stop) {
        Report r = tools::sysload::sample(0.6, &stop);
        r.apps.removeIf([pid](const App &a) { return !a.pids.contains(pid); });
        for (App &a : r.apps)
            a.closable = true;
        return r;
    };
    ops.close_wait_ms = 1500;
    return ops;
}

TEST(PerfPageReal, BusyProgramShowsUpAndClosesGently) {
    // A loop per core stands out as busy even where other work keeps every core busy; their end
    // after the gentle request may then take a while.
    Spinner spin(loops_per_core(QString()));
    Ops ops = real_ops(spin.proc.pid());
    ops.close_wait_ms = 5000;
    PerfPanel page(ops);
    page.show();
    run_check(page);
    QLabel *row = label_with(page.result_card(), QStringLiteral("spinner  —  מעבד "));
    ASSERT_TRUE(row) << shown(page.result_card()).join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(label_with(page.recs_card(), QStringLiteral("spinner  —  מעבד "))) << "a busy program is suggested";

    auto yes = answer_next_box(QStringLiteral("כן, סגור"));
    QPushButton *close = button_with(page.recs_card(), QStringLiteral("סגור"));
    ASSERT_TRUE(close);
    QTest::mouseClick(close, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return yes->seen; }, 5000));
    auto second = answer_next_box(QStringLiteral("השאר פתוח"));
    ASSERT_TRUE(spin.proc.wait_finished(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.check_btn()->text() == RLM + QStringLiteral("בדוק שוב"); }, 30000));
    EXPECT_FALSE(second->seen) << "nothing was left to ask about";
    EXPECT_FALSE(label_with(page.result_card(), QStringLiteral("spinner  —  ")));
}

TEST(PerfPageReal, StubbornProgramIsForcedOnlyAfterTheSecondYes) {
    Spinner spin(loops_per_core(QStringLiteral("trap '' TERM; ")));
    PerfPanel page(real_ops(spin.proc.pid()));
    page.show();
    run_check(page);
    ASSERT_TRUE(label_with(page.recs_card(), QStringLiteral("spinner  —  ")));
    QPushButton *target = button_with(page.recs_card(), QStringLiteral("סגור"));
    ASSERT_TRUE(target);
    auto yes = answer_next_box(QStringLiteral("כן, סגור"));
    bool running_when_asked = false;
    auto force = std::shared_ptr<toolstest::BoxAnswer>();
    QTest::mouseClick(target, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return yes->seen; }, 5000));
    force =
        answer_next_box(QStringLiteral("סגור בכוח"), [&](QMessageBox *) { running_when_asked = spin.proc.running(); });
    EXPECT_FALSE(spin.proc.wait_finished(1000)) << "the gentle request is ignored";
    ASSERT_TRUE(QTest::qWaitFor([&] { return force->seen; }, 10000));
    EXPECT_TRUE(running_when_asked);
    EXPECT_TRUE(force->text.contains(QStringLiteral("spinner")));
    ASSERT_TRUE(spin.proc.wait_finished(5000));
    EXPECT_EQ(spin.proc.exit_status(), QProcess::CrashExit);
}

} // namespace
