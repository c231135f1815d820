// Showing, hiding, focus and pin: the window comes up over the DJ program with a fresh search,
// hands the keyboard back when it goes, hides itself when the DJ works elsewhere, and stays
// when pinned.
#include "ui/searchpopup.h"

#include "core/guard.h"
#include "core/settings.h"
#include "library/library.h"
#include "screen/finder.h"
#include "text/hotkeys.h"
#include "ui/services.h"

#include <QDialog>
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
    if (!isVisible() || dragging) {
        show_popup();
        return;
    }
    if (!pinned() || isActiveWindow())
        hide_popup();
    else
        focus_popup();
}

bool SearchPopup::pinned() const { return pin->isChecked(); }

void SearchPopup::show_popup() {
    _placing = true;
    resize(saved_size());
    const auto fg = sysutil::foreground_window();
    if (!sysutil::is_own(fg, this))
        prev_fg = fg;
    try {
        library->reload_nml_if_changed();
    } catch (const std::exception &e) {
        qCCritical(lcUi, "reload: %s", e.what());
    } catch (...) {
        qCCritical(lcUi, "reload: unknown failure");
    }
    if (telegram)
        telegram->load();
    _placing = true;
    const QPoint pos = home_position();
    move(pos);

    set_mode(QStringLiteral("search"));
    _saved_query.clear();
    _reset_spotify();
    edit->clear();
    fill({});
    update_status();
    update_hint();

    if (settings->get(QStringLiteral("auto_positions")).toBool(true)) {
        const bool inFront = sysutil::traktor_in_front();
        finder->look_async(inFront);
    }
    show_spot_offer();
    tag_row->hide();

    show();
    move(pos);
    _placing = false;
    raise();
    activateWindow();
    sysutil::activate_widget(this);
    edit->setFocus();
}

void SearchPopup::hide_popup(bool restore_focus) {
    hide();
    if (restore_focus)
        sysutil::set_foreground(prev_fg);
}

void SearchPopup::focus_popup() {
    raise();
    activateWindow();
    sysutil::activate_widget(this);
    edit->setFocus();
}

void SearchPopup::changeEvent(QEvent *event) {
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && !dragging)
        QTimer::singleShot(150, this, [this] { guard::call([&] { _hide_if_inactive(); }); });
    QWidget::changeEvent(event);
}

void SearchPopup::_hide_if_inactive() {
    if (isVisible() && !isActiveWindow() && !dragging && !pinned() && !_menu_open)
        hide();
}

void SearchPopup::on_pin(bool on) {
    settings->set(QStringLiteral("pinned"), on);
    show_message(on ? QStringLiteral("החלון נעוץ 📌 — נשאר פתוח גם אחרי טעינה") : QStringLiteral("הנעיצה בוטלה"));
}

void SearchPopup::show_spot_offer() {
    offer_text->setText(pending_spot_text);
    offer_row->setVisible(!pending_spot_text.isEmpty());
}

void SearchPopup::show_help() {
    const auto &make = services().help_dialog;
    if (!make)
        return;
    const QString key = hotkeys::label(settings->get(QStringLiteral("hotkey")).toString(QStringLiteral("ctrl+space")));
    std::unique_ptr<QDialog> dlg = make(MOD(), this, key);
    if (!dlg)
        return;
    dlg->show();
    dlg->raise();
    sysutil::activate_widget(dlg.get());
    dlg->exec();
}

void SearchPopup::send_bug() {
    if (const auto &open = services().bug_dialog)
        open(settings, QString());
}

} // namespace velmora::ui
