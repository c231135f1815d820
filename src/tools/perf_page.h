#pragma once
// The settings window's page "ביצועי המחשב": on the DJ's press it checks what loads the computer
// (on a worker the page owns), shows the load report and offers the heavy ordinary programs for
// closing: gently first, by force only after a second yes. The page measures nothing until its
// button is pressed; the rules of what may be closed and the closing itself are sysload's.
#include "tools/sysload_close.h"
#include "tools/sysload_sampler.h"

#include <QObject>
#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

class QFrame;
class QLabel;
class QLayout;
class QMessageBox;
class QPushButton;
class QThreadPool;
class QVBoxLayout;

namespace velmora::tools::perf_page {

inline const QString GREEN = QStringLiteral("#8FD18B");
inline const QString AMBER = QStringLiteral("#E8C26A");
inline const QString RED = QStringLiteral("#E8907A");

// Memory for the page: "1023 MB" under 1024 MB, else GB with one decimal ("1.5 GB"); halves
// round to the even neighbour.
QString fmt_mem(double mb);
// The nearest whole number, an exact half to the even neighbour (12.5 -> "12").
QString whole(double value);

// What the page does to the computer; the defaults are sysload's. Tests put their own in place.
struct Ops {
    // One check; runs on the page's worker. `stop` is set when the page goes.
    std::function<tools::sysload::Report(const std::atomic<bool> &stop)> sample;
    std::function<bool(const tools::sysload::App &)> close_app;
    std::function<bool(const tools::sysload::App &)> still_running;
    std::function<bool(const tools::sysload::App &)> force_close;
    std::function<void()> open_power_settings;
    // From the gentle requests to the question about what is still open.
    int close_wait_ms = 6000;
};
Ops default_ops();

class PerfPanel : public QWidget {
    Q_OBJECT
public:
    explicit PerfPanel(QWidget *parent = nullptr);
    explicit PerfPanel(Ops ops, QWidget *parent = nullptr);
    // Stops a running check at its next pause and waits for it.
    ~PerfPanel() override;

    // Starts one check on the worker; nothing while one runs.
    void check();
    // The whole closing flow for these programs: ask, gentle requests, the re-check after the
    // wait, the forced close only after a second yes, then a fresh check.
    void close_apps(const QList<tools::sysload::App> &apps);

    bool busy() const { return m_busy; }
    QPushButton *check_btn() const { return m_check; }
    QFrame *result_card() const { return m_result; }
    QFrame *recs_card() const { return m_recs; }

private:
    void show_report(const tools::sysload::Report &rep);
    void recommend(const tools::sysload::Report &rep);
    void close_later(const QList<tools::sysload::App> &apps);
    void after_close(const QList<tools::sysload::App> &sent, const QList<tools::sysload::App> &failed);
    bool ask(const QString &title, const QString &text, const QString &yes, const QString &no, int icon);
    static QLabel *label(const QString &text, const QString &obj = QStringLiteral("cardText"),
                         const QString &color = {}, bool bold = false);
    static void clear(QLayout *lay);

    Ops m_ops;
    bool m_busy = false;
    QPushButton *m_check = nullptr;
    QFrame *m_result = nullptr;
    QVBoxLayout *m_rlay = nullptr;
    QFrame *m_recs = nullptr;
    QVBoxLayout *m_clay = nullptr;
    std::atomic<bool> m_stop{false};
    std::unique_ptr<QThreadPool> m_pool; // the check's worker; last, so it goes first
};

} // namespace velmora::tools::perf_page
