#pragma once
// Helpers of the window tests of the tools and the duplicate finder: answering the next question
// box, and pictures of the windows written to the build folder's shots/<area> to be looked at.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "look_checks.h"
#include "when_modal.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace velmora::toolstest {

// The mark that opens every Hebrew label.
inline const QChar RLM(0x200F);

// Watches for the next modal question box; once it is up, records its texts and clicks the
// button whose text is `button` (an empty text closes the box with Escape).
// The watch ends when the answer is dropped, so a box that never came does not leave it running.
struct BoxAnswer {
    QString title, text, informative;
    QStringList buttons;
    bool seen = false;
    QPointer<QTimer> timer;
    ~BoxAnswer() {
        if (timer) {
            timer->stop();
            timer->deleteLater();
        }
    }
};

inline std::shared_ptr<BoxAnswer> answer_next_box(const QString &button, std::function<void(QMessageBox *)> look = {}) {
    auto out = std::make_shared<BoxAnswer>();
    auto *timer = new QTimer;
    out->timer = timer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, weak = std::weak_ptr<BoxAnswer>(out), button, look] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        const auto out = weak.lock();
        if (!box || !out)
            return;
        timer->stop();
        out->seen = true;
        out->title = box->windowTitle();
        out->text = box->text();
        out->informative = box->informativeText();
        for (QAbstractButton *b : box->buttons())
            out->buttons << b->text();
        if (look)
            look(box);
        for (QAbstractButton *b : box->buttons())
            if (!button.isEmpty() && b->text() == button) {
                b->click();
                return;
            }
        box->reject();
    });
    timer->start();
    return out;
}

using test::when_modal;

inline QString shots_dir() {
    const QString dir = QStringLiteral(VELMORA_BINARY_DIR "/shots/" VELMORA_TEST_AREA);
    QDir().mkpath(dir);
    return dir;
}

// Saves a picture of the window; returns its file. The window is checked first for what the
// picture must show: no text cut short, every column whole (look_checks.h).
inline QString shot(QWidget &w, const QString &name) {
    w.adjustSize();
    w.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w)) << name.toStdString();
    const QStringList faults = test::look_faults(&w);
    EXPECT_TRUE(faults.isEmpty()) << name.toStdString() << ":\n" << faults.join(u'\n').toStdString();
    const QString file = shots_dir() + QLatin1Char('/') + name + QStringLiteral(".png");
    w.grab().save(file);
    return file;
}

} // namespace velmora::toolstest
