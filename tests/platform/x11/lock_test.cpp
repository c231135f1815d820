// The single-instance lock between processes.
#include "platform/layer.h"
#include "poser.h"

#include <QFileInfo>

using namespace velmora;
using velmora::test::Poser;

namespace {

// The poser's answer about the lock; its layer, chosen before its application object, must
// still reach the display afterwards.
QString ask_lock(Poser &p) {
    const QStringList lines = p.wait_ready();
    EXPECT_EQ(lines.value(1), QStringLiteral("input yes"));
    return lines.value(0);
}

} // namespace

TEST(X11Lock, ASecondCopySeesTheFirstAndADeadOneBlocksNothing) {
    const QStringList args{QStringLiteral("--lock"), QStringLiteral("--no-window")};
    auto first = std::make_unique<Poser>(args);
    EXPECT_EQ(ask_lock(*first), QStringLiteral("lock free"));
    {
        Poser second(args);
        EXPECT_EQ(ask_lock(second), QStringLiteral("lock running"));
    }
    EXPECT_TRUE(QFileInfo::exists(platform::lock_file_path()));
    // Killed without a chance to clean up: the lock went with the process.
    first->kill();
    first.reset();
    Poser third(args);
    EXPECT_EQ(ask_lock(third), QStringLiteral("lock free"));
}
