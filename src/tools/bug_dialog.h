#pragma once
// The bug report: the window in which the DJ tells the maker what went wrong, and its pieces (a
// picture of every screen taken before the window shows, the scrubbed log tail, the technical
// facts). Nothing leaves the computer until the DJ presses "שלח"; the request runs on a pool its
// opener owns (it outlives the window, so that closing the window never cuts a report short) and
// its outcome comes back to the window through a queued signal.
#include "core/jsonvalue.h"

#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace velmora::core::settings {
class Settings;
}
namespace velmora::server {
class Requests;
}

namespace velmora::tools::bug_dialog {

inline constexpr int LOG_LINES = 600;
inline constexpr int MAX_WIDTH = 2560; // widest picture sent
inline constexpr int JPEG_QUALITY = 82;
inline constexpr int TEXT_LIMIT = 2000; // characters of the DJ's words sent
// The settings whose values go with the technical facts, in this order.
const QStringList &SETTINGS_SHOWN();

// One screen as the picture sees it: its area in desktop points, its ratio and its capture.
struct ScreenPicture {
    QRect geometry;
    qreal ratio = 1;
    QPixmap capture;
};
// All screens on one canvas (the largest ratio), black where no screen is, at most MAX_WIDTH wide.
QImage compose(const std::vector<ScreenPicture> &screens);
// The application's screens now; none on failure (logged).
std::optional<QImage> grab_all_screens();
// JPEG at quality 82, in Base64 on one line.
QString jpeg_b64(const QImage &image);
// The last LOG_LINES lines of the log file, scrubbed; "(אין יומן)" when it cannot be read.
QString log_tail();
QString log_tail(const QString &path);
// Version, system, DJ program, screens and the shown settings.
core::jsonvalue::Object tech_info(const core::settings::Settings &settings);

// The outcome of one send, from the worker to the window: "" when accepted, else the error word.
class Done : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void finished(const QString &err);
};

class BugDialog : public QDialog {
    Q_OBJECT
public:
    // Takes the picture first, then builds the window; its request runs on requests.
    BugDialog(core::settings::Settings &settings, server::Requests &requests, const QString &text = QString());
    // A window over a given picture (none: no picture); the picture is not taken.
    BugDialog(core::settings::Settings &settings, server::Requests &requests, const QString &text,
              std::optional<QImage> shot);
    ~BugDialog() override;

    void send();
    void on_done(const QString &err);

    // The body a press of "שלח" sends now.
    core::jsonvalue::Object body() const;

    const std::optional<QImage> &shot() const { return m_shot; }
    QPlainTextEdit *text_box() const { return m_text; }
    QCheckBox *use_shot() const { return m_use_shot; }
    QLabel *message() const { return m_msg; }
    QPushButton *send_button() const { return m_send; }

private:
    void build(const QString &text);

    std::optional<QImage> m_shot;
    core::settings::Settings &m_settings;
    server::Requests &m_requests;
    QPlainTextEdit *m_text = nullptr;
    QCheckBox *m_use_shot = nullptr;
    QLabel *m_msg = nullptr;
    QPushButton *m_send = nullptr;
    std::shared_ptr<Done> m_done;
    QMetaObject::Connection m_send_link;
};

// Builds a window (the picture is taken now), shows it in front and runs it modally; its request
// runs on requests.
void open_dialog(core::settings::Settings &settings, server::Requests &requests, const QString &text = QString());

} // namespace velmora::tools::bug_dialog
