// Showing, hiding, focus and pin: the window comes up over the DJ program with a fresh search,
// hands the keyboard back when it goes, hides itself when the DJ works elsewhere, and stays
// when pinned.
#include "ui/searchpopup.h"

#include "core/guard.h"
#include "core/settings.h"
#include "kit/question.h"
#include "library/library.h"
#include "text/hotkeys.h"
#include "ui/playlistside.h"
#include "ui/services.h"

#include <QDialog>
#include <QMessageBox>
#include <QScopeGuard>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTimer>

#include <exception>

Q_LOGGING_CATEGORY(lcUi, "velmora.ui")

namespace velmora::ui {

void SearchPopup::toggle() {
    if (!isVisible() || m_dragging) {
        show_popup();
        return;
    }
    if (!pinned() || isActiveWindow())
        hide_popup();
    else
        focus_popup();
}

bool SearchPopup::pinned() const { return m_pin->isChecked(); }

void SearchPopup::show_popup() {
    m_placing = true;
    resize(saved_size());
    const auto fg = platform::foreground_window();
    if (!platform::is_own(fg, this))
        m_prev_fg = fg;
    // The library checks the DJ programs' files on its worker; the window opens at once with
    // the current songs and the status line tells that they are being refreshed.
    m_library->refresh();
    if (m_telegram)
        m_telegram->load();
    m_placing = true;
    const QPoint pos = home_position();
    move(pos);

    set_mode(Mode::Search);
    m_saved_query.clear();
    m_side->reset();
    m_edit->clear();
    fill({});
    update_status();
    update_hint();

    if (m_settings->get(QStringLiteral("auto_positions")).to_bool(true))
        emit lookRequested(platform::traktor_in_front());
    m_tag_row->hide();

    show();
    move(pos);
    m_placing = false;
    raise();
    activateWindow();
    platform::activate_widget(this);
    m_edit->setFocus();
}

void SearchPopup::hide_popup(bool restore_focus) {
    hide();
    if (restore_focus)
        platform::set_foreground(m_prev_fg);
}

void SearchPopup::focus_popup() {
    raise();
    activateWindow();
    platform::activate_widget(this);
    m_edit->setFocus();
}

void SearchPopup::changeEvent(QEvent *event) {
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && !m_dragging)
        QTimer::singleShot(150, this, [this] { core::guard::call([&] { hide_if_inactive(); }); });
    QWidget::changeEvent(event);
}

void SearchPopup::hide_if_inactive() {
    if (isVisible() && !isActiveWindow() && !m_dragging && !pinned() && !m_dialog_open)
        hide();
}

void SearchPopup::on_pin(bool on) {
    m_settings->set(QStringLiteral("pinned"), on);
    show_message(on ? QStringLiteral("החלון נעוץ 📌 — נשאר פתוח גם אחרי טעינה") : QStringLiteral("הנעיצה בוטלה"));
}

void SearchPopup::offer_spot(const QString &text) {
    m_offer_text->setText(text);
    m_offer_row->setVisible(!text.isEmpty());
}

void SearchPopup::show_help() {
    const auto &make = services().help_dialog;
    if (!make)
        return;
    const QString key =
        text::hotkeys::label(m_settings->get(QStringLiteral("hotkey")).to_string(QStringLiteral("ctrl+space")));
    std::unique_ptr<QDialog> dlg = make(MOD(), key);
    if (!dlg)
        return;
    // A window of its own: opened from the settings window (itself modal) it is the newest modal
    // window, so it stays above it and takes the keys, the wheel and its own close button.
    kit::run_modal(*dlg);
}

int SearchPopup::ask(const kit::Question &question) {
    const std::unique_ptr<QMessageBox> box = kit::question_box(question);
    box->setWindowFlags(box->windowFlags() | Qt::WindowStaysOnTopHint);
    box->setTextFormat(Qt::PlainText);
    m_dialog_open = true;
    const auto closed = qScopeGuard([this] { m_dialog_open = false; });
    // Over this window: the question holds it (and only it) until answered.
    const int answer = kit::ask(*box, this);
    if (isVisible()) {
        activateWindow();
        m_edit->setFocus();
    }
    return answer;
}

void SearchPopup::send_bug() {
    if (const auto &open = services().bug_dialog)
        open(m_settings, QString());
}

} // namespace velmora::ui
