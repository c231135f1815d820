#pragma once
// Acting on a modal window a test's own call is about to run: the watch hands the window over
// once it is up.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace velmora::test {

// Once a modal window of type T is up, hands it to act (checked every 10 ms; after 5 s the watch
// gives up, so a window that never came fails the test instead of hanging it).
template <class T> void when_modal(std::function<void(T *)> act) {
    auto *timer = new QTimer;
    timer->setInterval(10);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act] {
        T *w = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!w) {
            if (++*tries > 500) {
                timer->stop();
                timer->deleteLater();
                ADD_FAILURE() << "no modal window came up";
            }
            return;
        }
        timer->stop();
        timer->deleteLater();
        act(w);
    });
    timer->start();
}

} // namespace velmora::test
