// Windows opened from the settings window, which runs modally, on a real display: each comes up
// above it and takes the DJ's pointer (wheel and buttons) until it is closed.
#include "core/settings.h"
#include "library/library.h"
#include "tools/help_dialog.h"
#include "tools/settings_dialog.h"
#include "ui/searchpopup.h"
#include "ui/services.h"
#include "when_modal.h"
#include "x_input.h"

#include <QApplication>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

using namespace velmora;

namespace {

QPoint centre_of(const QWidget *w) { return w->mapToGlobal(w->rect().center()); }

QPushButton *button_showing(const QWidget *within, const QString &text) {
    // The house's buttons begin their Hebrew labels with a right-to-left mark.
    for (QPushButton *b : within->findChildren<QPushButton *>())
        if ((b->text() == text || b->text() == QChar(0x200F) + text) && b->isVisible())
            return b;
    return nullptr;
}

template <class T> T *shown_window() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<T *>(w); t && t->isVisible())
            return t;
    return nullptr;
}

TEST(OverSettings, HelpIsOnTopScrollsWithTheWheelAndClosesWithItsButton) {
    QTemporaryDir dir;
    core::settings::Settings settings(dir.filePath(QStringLiteral("settings.json")));
    library::Library library;
    library.settings = &settings;
    ui::SearchPopup popup(&library, nullptr, &settings);
    ui::services().help_dialog = [](const QString &mod, const QString &key) -> std::unique_ptr<QDialog> {
        return std::make_unique<tools::help_dialog::HelpDialog>(mod, nullptr, key);
    };
    tools::settings_dialog::Hooks hooks;
    hooks.help = [&popup] { popup.show_help(); };

    bool scrolled = false, closed = false, settings_stayed = false;
    test::when_modal<tools::settings_dialog::SettingsDialog>([&](tools::settings_dialog::SettingsDialog *s) {
        // A failed step still ends the settings window, so the test ends.
        auto bail = qScopeGuard([s] { QTimer::singleShot(0, s, [s] { s->reject(); }); });
        const auto page = std::find_if(s->page_names.begin(), s->page_names.end(),
                                       [](const QString &n) { return n.contains(QStringLiteral("כללי")); });
        ASSERT_NE(page, s->page_names.end());
        s->_show(int(page - s->page_names.begin()));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(s, 20000));
        QPushButton *open = button_showing(s, QStringLiteral("פתח עזרה"));
        ASSERT_TRUE(open);

        // The help window is acted on once it shows, from inside the click that opened it.
        auto *watch = new QTimer;
        watch->setInterval(20);
        QObject::connect(watch, &QTimer::timeout, [&, watch, s] {
            auto *help = shown_window<tools::help_dialog::HelpDialog>();
            if (!help)
                return;
            watch->stop();
            watch->deleteLater();
            const auto finish = qScopeGuard([&, help, s] {
                // Whatever went wrong, both windows end so the test ends.
                settings_stayed = s->isVisible();
                if (help->isVisible())
                    help->reject();
                QTimer::singleShot(0, s, [s] { s->reject(); });
            });
            ASSERT_TRUE(QTest::qWaitForWindowExposed(help, 20000));
            // Over the middle of the settings window, so only the window on top gets the pointer.
            help->move(help->pos() + centre_of(s) - centre_of(help));
            QTest::qWait(200);
            auto *page_view = help->findChild<QTextBrowser *>();
            ASSERT_TRUE(page_view);
            QScrollBar *bar = page_view->verticalScrollBar();
            ASSERT_GT(bar->maximum(), 0);
            const int before = bar->value();
            test::xinput::wheel(centre_of(page_view->viewport()), 3);
            scrolled = QTest::qWaitFor([&] { return bar->value() > before; }, 5000);
            QPushButton *close = button_showing(help, QStringLiteral("סגור"));
            ASSERT_TRUE(close);
            test::xinput::click(centre_of(close));
            closed = QTest::qWaitFor([&] { return !help->isVisible(); }, 5000);
        });
        watch->start();
        bail.dismiss();
        test::xinput::click(centre_of(open));
    });
    tools::settings_dialog::open_settings(settings, hooks, 0);

    EXPECT_TRUE(scrolled) << "the wheel over the help window did not scroll it";
    EXPECT_TRUE(closed) << "the help window's own close button did not close it";
    EXPECT_TRUE(settings_stayed) << "the settings window went away under the help window";
    ui::services().help_dialog = nullptr;
}

} // namespace
