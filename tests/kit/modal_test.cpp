// The program's modal windows hold only the window they are opened over: the search window (here a
// tool window standing for it) takes its input whatever else is open, a window opened over a
// modal one holds that one, a window open already comes to the front instead of a second, and a
// drag goes through the program's own windows while it runs.
#include "kit/pointer_through.h"
#include "kit/question.h"

#include "when_modal.h"

#include <QApplication>
#include <QDialog>
#include <QSet>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// The windows Qt holds (blocked by a modal window) as it tells them.
class Held : public QObject {
public:
    Held() { qApp->installEventFilter(this); }
    ~Held() override { qApp->removeEventFilter(this); }
    bool held(QWidget *w) const { return m_held.contains(w); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::WindowBlocked)
            m_held.insert(watched);
        else if (event->type() == QEvent::WindowUnblocked)
            m_held.remove(watched);
        return false;
    }

private:
    QSet<QObject *> m_held;
};

QDialog *titled(const QString &title) {
    auto *d = new QDialog;
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setWindowTitle(title);
    return d;
}

TEST(Modal, AWindowRunModallyHoldsOnlyTheWindowItIsOpenedOver) {
    const Held held;
    QWidget search(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    search.show();
    QWidget other;
    other.show();
    QDialog settings;
    settings.setWindowTitle(QStringLiteral("settings"));
    bool checked_first = false, checked_second = false;
    test::when_modal<QDialog>([&](QDialog *first) {
        // Opened over nothing: it holds no other window.
        EXPECT_EQ(first, &settings);
        EXPECT_FALSE(held.held(&search));
        EXPECT_FALSE(held.held(&other));
        checked_first = true;
        QDialog help;
        help.setWindowTitle(QStringLiteral("help"));
        QTimer::singleShot(0, &help, [&] {
            // Opened over the modal window in front: that one is held, above all not the search
            // window.
            EXPECT_TRUE(held.held(&settings));
            EXPECT_FALSE(held.held(&search));
            EXPECT_FALSE(held.held(&other));
            EXPECT_EQ(help.windowHandle()->transientParent(), settings.windowHandle());
            checked_second = true;
            help.reject();
        });
        kit::run_modal(help);
        EXPECT_FALSE(held.held(&settings)) << "the window beneath is still held once the one over it closed";
        first->reject();
    });
    kit::run_modal(settings);
    EXPECT_TRUE(checked_first);
    EXPECT_TRUE(checked_second);
}

TEST(Modal, AWindowOpenAlreadyComesToTheFrontInsteadOfASecond) {
    QDialog open;
    open.setWindowTitle(QStringLiteral("DJ Velmora · הגדרות"));
    int second_result = -2;
    bool second_shown = false, other_shown = false;
    test::when_modal<QDialog>([&](QDialog *) {
        QDialog *again = titled(open.windowTitle());
        QTimer::singleShot(0, again, [&, again] {
            second_shown = true;
            again->reject();
        });
        second_result = kit::run_modal(*again);
        EXPECT_FALSE(second_shown) << "a second window of the same kind and title ran";
        delete again;
        // Another title is another window.
        QDialog *other = titled(QStringLiteral("DJ Velmora · איך זה עובד"));
        QTimer::singleShot(0, other, [&, other] {
            other_shown = other->isVisible();
            other->reject();
        });
        kit::run_modal(*other);
        open.reject();
    });
    kit::run_modal(open);
    EXPECT_EQ(second_result, QDialog::Rejected);
    EXPECT_TRUE(other_shown);
}

TEST(PointerThrough, TheProgramsWindowsLetADragThroughWhileItRunsAndTakeThePointerAgainAfter) {
    QWidget window;
    window.show();
    QWidget notice(nullptr, Qt::Tool | Qt::WindowTransparentForInput);
    notice.show();
    QWidget hidden;
    ASSERT_TRUE(window.windowHandle() && notice.windowHandle());
    const auto through = [](QWidget &w) {
        return w.windowHandle() && w.windowHandle()->flags().testFlag(Qt::WindowTransparentForInput);
    };
    {
        const kit::PointerThrough drag;
        EXPECT_TRUE(through(window));
        EXPECT_TRUE(through(notice));
        EXPECT_FALSE(through(hidden));
        EXPECT_TRUE(window.isVisible()) << "the window hid while the drag went through it";
    }
    EXPECT_FALSE(through(window));
    EXPECT_TRUE(through(notice)) << "a notice lets the pointer through always";
}

} // namespace
