// Pasting through the real clipboard from a worker thread, as the deck loader's script does.
#include "platform/sysutil.h"
#include "poser.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>

using namespace velmora;
using namespace velmora::platform;

TEST(X11Clipboard, PasteFromAWorkerPutsEveryFormatBack) {
    // The clipboard takes ownership of this object in setMimeData(), so the test never deletes it.
    auto *held = new QMimeData;
    held->setText(QStringLiteral("הערות שלי"));
    held->setData(QStringLiteral("application/x-velmora-test"), QByteArray("\x01\x02picture", 9));
    QGuiApplication::clipboard()->setMimeData(held);

    std::optional<QString> during;
    bool pasted = false;
    // The paste runs off the GUI thread while qWaitFor() below keeps this thread's event loop
    // turning, since Qt's clipboard lives here. The second call reads the clipboard straight after
    // the paste, so the old text must be back by the time paste_text() returns.
    QThread *worker = QThread::create([&] {
        pasted = paste_text(QStringLiteral("artist - title"));
        during = get_clipboard_text();
    });
    worker->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return worker->isFinished(); }, 40000));
    delete worker;
    EXPECT_TRUE(pasted);

    const QMimeData *now = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(now);
    EXPECT_EQ(now->text(), QStringLiteral("הערות שלי"));
    EXPECT_EQ(now->data(QStringLiteral("application/x-velmora-test")), QByteArray("\x01\x02picture", 9));
    EXPECT_EQ(during, QStringLiteral("הערות שלי"));

    // With nothing copied, nothing stays behind.
    QGuiApplication::clipboard()->clear();
    // An empty clipboard must end as nullopt, neither "x" nor an empty string.
    EXPECT_TRUE(paste_text(QStringLiteral("x")));
    EXPECT_EQ(get_clipboard_text(), std::nullopt);
}
