#pragma once
// The window that connects the DJ's own Telegram account and picks the groups and channels whose
// songs become searchable. Easy mode (no key of the DJ's own, the copy carries keys) opens on a QR
// code with the phone number as a fallback; full mode guides the DJ through making an own
// application key and signs in by phone, code and two-step password (or QR).
//
// Every Telegram step runs asynchronously on the source's thread: while one runs the window shows
// it is waiting (busy cursor, a waiting line, the inputs disabled) and stays responsive; a step
// that does not answer in time is cancelled and reported; an answer that arrives after the window
// closed, or after the DJ moved on, is dropped. The API hash field is masked and never logged.
#include "core/edition.h"
#include "telegram/telegram_source.h"

#include <QDialog>
#include <QPixmap>
#include <QString>

#include <functional>
#include <optional>

class QFormLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;

namespace velmora::core::settings {
class Settings;
}

namespace velmora::telegram::tg_dialog {

using telegram::telegram_source::Account;
using telegram::telegram_source::Chat;
using telegram::telegram_source::Chats;
using telegram::telegram_source::StepDone;
using telegram::telegram_source::StepId;
using telegram::telegram_source::StepResult;

// The Telegram developer site, where a DJ makes an own application key.
inline const QString DEV_SITE = QStringLiteral("https://my.telegram.org");
inline const QString DEV_HOST = QStringLiteral("my.telegram.org");
const QString &INTRO();
const QString &INTRO_EASY();
const QString &QR_HELP();

// Any typed phone number in international form, Israel being the default country.
QString normalize_phone(const QString &text);
// The text as a QR code (level M, smallest version, a quiet zone of 2 modules), black on white,
// size x size pixels with sharp module edges.
QPixmap qr_pixmap(const QString &text, int size = 220);

class TelegramDialog : public QDialog {
    Q_OBJECT
public:
    struct Options {
        core::edition::BuildValues build = core::edition::build(); // the copy's own application keys
        int timeout_ms = 90'000;                                   // how long one step may take
    };
    TelegramDialog(Account &tg, core::settings::Settings &settings, QWidget *parent = nullptr);
    TelegramDialog(Account &tg, core::settings::Settings &settings, Options options, QWidget *parent = nullptr);
    ~TelegramDialog() override;

    // "send_code", "code", "password", "qr" or "group".
    QString step() const { return m_step; }
    bool easy() const { return m_easy; }
    // True while a step runs (the QR wait for the scan is not such a step: the window stays usable).
    bool waiting() const { return m_pending.has_value(); }
    // The link the QR code shows now; empty when none was shown.
    QString qr_link() const { return m_qr_link; }

    // Closing the window in any way drops every step still running.
    void done(int result) override;

    // The main button: sends the code, signs in with code or password, or saves the groups.
    void next_step();
    // The route switches; each drops whatever step of the route left is still running.
    void use_own_keys();
    void use_app_keys();
    void use_phone();
    void start_qr();
    void show_groups();

    // The widgets, named as the window knows them.
    QLabel *intro = nullptr;
    QFormLayout *form = nullptr;
    QLineEdit *api_id = nullptr, *api_hash = nullptr, *phone = nullptr, *code = nullptr, *password = nullptr;
    QListWidget *groups = nullptr;
    QLabel *code_label = nullptr, *pw_label = nullptr, *group_label = nullptr;
    QLabel *qr = nullptr, *status = nullptr, *wait_label = nullptr;
    QPushButton *btn = nullptr, *qr_btn = nullptr, *phone_btn = nullptr, *own_btn = nullptr, *app_key_btn = nullptr,
                *cancel_btn = nullptr;

private:
    using Starter = std::function<StepId(QObject *context, StepDone done, int timeout)>;
    using OnOk = std::function<void(const StepResult &result)>;
    struct Pending {
        quint64 generation = 0;
        StepId id = 0;
        bool quiet = false;
        OnOk ok;
        std::function<void()> failed;
    };
    // Runs one step with the waiting state; ok gets its answer, failed (after the message) a failure.
    void run(const Starter &start, bool quiet, OnOk ok, std::function<void()> failed = {});
    void finish(quint64 generation, const StepResult &result);
    void step_timed_out();
    void set_waiting(bool on);
    void show_error(const telegram::telegram_source::Error &error);
    QString message_for(const telegram::telegram_source::Error &error) const;
    bool keys_ok();
    void link(const QString &url);
    void show_groups_then(std::function<void()> failed);
    void show_qr(const QString &link);
    void wait_for_scan();
    void on_scan(quint64 generation, const StepResult &result);
    void scan_done(const QString &how);
    void stop_qr();
    void drop_steps();
    void drop_running();
    void set_row(QWidget *field, bool visible);
    void set_intro(const QString &text);

    Account &m_tg;
    core::settings::Settings &m_settings;
    Options m_options;
    bool m_easy = false;
    bool m_closed = false;
    QString m_step;
    QString m_qr_link;
    std::optional<Pending> m_pending;
    quint64 m_generation = 0;
    QTimer *m_watchdog = nullptr;
    StepId m_qr_wait = 0;      // the running wait for the scan, 0 when none
    quint64 m_qr_round = 0;    // changes whenever the shown code's wait is dropped
    QList<QWidget *> m_inputs; // disabled while a step runs
    QWidget *m_waiting_row = nullptr;
};

// Runs a new connect window modally, shown, raised and brought to the front first. In the tester
// edition the Telegram terms come first: when the DJ does not accept them no window opens and
// nothing changes (the next call asks again). The window's result; none when the terms were refused.
std::optional<int> open_gated(Account &tg, core::settings::Settings &settings, bool tester,
                              TelegramDialog::Options options = {});

} // namespace velmora::telegram::tg_dialog
