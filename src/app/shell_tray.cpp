/*
 * Builds the tray icon and its menu and keeps both in step with the settings, the keys and the
 * program's modal windows. The constructor makes an empty menu; add_head and add_tail fill it, and
 * attach puts it on the icon. From then on an event filter on the whole application takes the menu
 * away while a modal window is open and gives it back afterwards. Marks and the visibility of the
 * taught-spots row are refreshed each time the menu is about to open.
 */
#include "app/shell_tray.h"

#include "kit/bidi.h"
#include "app/shell.h"
#include "app/shell_keys.h"
#include "app/shell_settings.h"

#include "core/settings.h"
#include "kit/brand.h"
#include "kit/rtlmenu.h"
#include "library/library.h"
#include "loader/calibrator.h"
#include "loader/deckloader.h"
#include "ui/searchpopup.h"

#include "platform/sysutil.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QWindow>

namespace velmora::app {

Tray::Tray(Shell &shell) : m_shell(shell) {
    QApplication::setWindowIcon(kit::app_icon());
    icon = new QSystemTrayIcon(make_icon(), this);
    // Held by the unique_ptr because setContextMenu does not take ownership of a menu.
    menu = std::make_unique<QMenu>();
    menu->setLayoutDirection(Qt::RightToLeft);
    // The slot writes to open_act, so add_head has to run before the keys can change.
    connect(shell.keys.get(), &Keys::keys_changed, this, core::guard::guarded([this] { refresh_keys_texts(); }));
    connect(icon, &QSystemTrayIcon::activated, this,
            core::guard::wrap([this](QSystemTrayIcon::ActivationReason reason) { on_click(reason); }));
    qApp->installEventFilter(this);
}

Tray::~Tray() {
    // The application object may already be gone when the tray is destroyed.
    if (qApp)
        qApp->removeEventFilter(this);
}

// ---- modal windows

bool Tray::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    // This runs for every event the application delivers, so the cheap type test comes first;
    // isWidgetType is what makes the cast below valid.
    if ((type == QEvent::Show || type == QEvent::Hide) && watched->isWidgetType()) {
        const auto *w = static_cast<const QWidget *>(watched);
        if (w->isWindow() && w->windowModality() != Qt::NonModal) {
            // A window about to show is not yet among Qt's modal windows: it is taken as it is. A
            // hidden one leaves the one beneath it, once Qt has let it go.
            if (type == QEvent::Show)
                core::guard::call([&] { follow_modal(true); });
            else
                QTimer::singleShot(0, this, core::guard::guarded([this] { follow_modal(false); }));
        }
    }
    // The filter just watches: the event goes on to its receiver.
    return QObject::eventFilter(watched, event);
}

void Tray::follow_modal(bool shown) {
    const bool modal = shown || QGuiApplication::modalWindow() != nullptr;
    // Acts only when the icon is in the wrong state. Menu on, first modal window shows: true ==
    // true, the menu comes off. A second one shows: false == true, nothing to do. The inner one
    // hides: Qt still reports the outer one, so the menu stays off until that closes too. Before
    // attach nothing is put on the icon.
    if (m_attached && (icon->contextMenu() != nullptr) == modal)
        icon->setContextMenu(modal ? nullptr : menu.get());
}

void Tray::on_click(QSystemTrayIcon::ActivationReason) {
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal)
        return; // the menu answers the right button; the others do nothing
    modal->raise();
    platform::activate_widget(modal);
}

void Tray::add_head() {
    // A reference to the shell, so the lambdas that capture it by reference bind the shell itself,
    // not this local name.
    Shell &s = m_shell;
    open_act = menu->addAction(QString());
    connect(open_act, &QAction::triggered, this, core::guard::guarded([&s] { s.popup->show_popup(); }));
    settings_act = menu->addAction(QStringLiteral("⚙ הגדרות…"));
    connect(settings_act, &QAction::triggered, this,
            core::guard::guarded([&s] { s.settings_window->open_settings(); }));
    menu->addSeparator();

    // Without automatic finding auto_act stays null, which sync_checks allows for.
    if (s.auto_ok) {
        auto_act = menu->addAction(QStringLiteral("מיקום אוטומטי של הדקים ו-Preparation"));
        auto_act->setCheckable(true);
        // Checked before toggled is connected, so showing the stored value does not write it back;
        // the swap row below does the same.
        auto_act->setChecked(s.settings.get(QStringLiteral("auto_positions")).to_bool(true));
        connect(auto_act, &QAction::toggled, this,
                core::guard::wrap([&s](bool on) { s.settings.set(QStringLiteral("auto_positions"), on); }));
    }
    manual = s.auto_ok ? menu->addMenu(QStringLiteral("מיקום ידני (כשהאוטומטי כבוי)")) : menu.get();
    spot_act = menu->addAction(QString());
    connect(spot_act, &QAction::triggered, this, core::guard::guarded([this] { forget_spots(); }));
    connect(menu.get(), &QMenu::aboutToShow, this, core::guard::guarded([this] { sync_spot_act(); }));
    const std::pair<const char *, int> rows[] = {
        {"הגדר מיקום דק A", 0}, {"הגדר מיקום דק B", 1}, {"הגדר מיקום Preparation (בשורת המועדפים)", 2}};
    // The menu owns the actions even when they sit in the submenu. The init capture copies the
    // deck number, as the loop variable is gone by the time of a click.
    for (const auto &[text, deck] : rows) {
        QAction *a = new QAction(QString::fromUtf8(text), menu.get());
        manual->addAction(a);
        connect(a, &QAction::triggered, this, core::guard::guarded([&s, deck = deck] { s.calibrator->start(deck); }));
    }
    swap_act = new QAction(
        QStringLiteral("הפוך כיוון (") + kit::ltr(QStringLiteral("Shift+←")) + QStringLiteral(" = דק B)"), menu.get());
    swap_act->setCheckable(true);
    swap_act->setChecked(s.settings.get(QStringLiteral("swap")).to_bool(false));
    connect(swap_act, &QAction::toggled, this, core::guard::wrap([this](bool on) { on_swap(on); }));
    menu->addAction(swap_act);
}

void Tray::add_tail() {
    Shell &s = m_shell;
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("החזר את חלון החיפוש למקום הרגיל")), &QAction::triggered, this,
            core::guard::guarded([&s] { s.reset_popup_place(); }));
    connect(menu->addAction(QStringLiteral("סרוק את המחשב מחדש")), &QAction::triggered, this,
            core::guard::guarded([&s] { s.rescan_asked(); }));
    quit_act = menu->addAction(QStringLiteral("יציאה"));
    // Queued, so the quit runs from the event loop once the menu's own handling of the click has
    // returned.
    connect(quit_act, &QAction::triggered, &s.app, &QCoreApplication::quit, Qt::QueuedConnection);
    // The settings window and other windows write the same keys: the marks follow the file.
    connect(menu.get(), &QMenu::aboutToShow, this, core::guard::guarded([this] { sync_checks(); }));
    refresh_keys_texts();
}

void Tray::attach() {
    kit::make_rtl(menu.get());
    // Set first, because follow_modal does nothing while it is false. Passing false lets Qt say
    // whether a modal window is already open, in which case the menu waits for it to close.
    m_attached = true;
    follow_modal(false);
}

void Tray::sync_checks() {
    const auto mark = [this](QAction *a, const QString &key, bool default_) {
        if (!a)
            return;
        // Without the blocker a changed mark would emit toggled and run the handlers that write
        // the setting again. The defaults passed below must match those in add_head.
        const QSignalBlocker block(a);
        a->setChecked(m_shell.settings.get(key).to_bool(default_));
    };
    mark(auto_act, QStringLiteral("auto_positions"), true);
    mark(swap_act, QStringLiteral("swap"), false);
}

void Tray::refresh_keys_texts() {
    const QString keys = m_shell.keys->keys_text();
    icon->setToolTip(kit::APP_NAME + QStringLiteral("  (") + keys + QLatin1Char(')'));
    open_act->setText(QStringLiteral("פתח חיפוש   (") + keys + QLatin1Char(')'));
}

// The taught-spots row appears for either kind: spots of this session or learned ones.
bool Tray::has_spots() const { return !m_shell.loader->session_spots.isEmpty() || m_shell.loader->has_learned(); }

void Tray::sync_spot_act() {
    spot_act->setVisible(has_spots());
    spot_act->setText(QStringLiteral("↩ שכח את המקומות שלימדתי בגרירה (חזור לזיהוי אוטומטי)"));
}

void Tray::forget_spots() {
    m_shell.loader->end_session();
    m_shell.loader->forget();
    m_shell.notify(QStringLiteral("חזרתי לזיהוי האוטומטי של הדקים."));
}

void Tray::on_swap(bool on) {
    // Stored before the hint is refreshed, so a hint that reads the setting gets the new
    // direction.
    m_shell.settings.set(QStringLiteral("swap"), on);
    m_shell.popup->update_hint();
}

} // namespace velmora::app
