// Paths, sizes and formats in the duplicates window keep their own order: every text it shows is
// read for a Latin fragment that a right-to-left line would scramble.
#include "dup_fixture.h"

#include "dupes/dup_dialog.h"
#include "shown_texts.h"
#include "test_env.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

std::shared_ptr<dupes::duplicates::Copy> shown_copy(const QString &path, qint64 size, bool in_dj = false) {
    auto c = std::make_shared<dupes::duplicates::Copy>();
    c->path = path;
    c->size = size;
    c->fmt = QStringLiteral("MP3 320");
    c->in_dj = in_dj;
    c->move = !in_dj;
    return c;
}

} // namespace

TEST(ReadingOrder, TheDuplicatesWindow) {
    std::vector<dupes::duplicates::Group> groups{
        {QStringLiteral("exact"),
         QStringLiteral("שיר"),
         {shown_copy(QStringLiteral("/home/dj/Music/a/שיר.mp3"), 1'000'000, true),
          shown_copy(QStringLiteral("/home/dj/Downloads/Velmora - טלגרם/שיר.mp3"), 1'000'000)}},
        {QStringLiteral("suspect"),
         QStringLiteral("Tune"),
         {shown_copy(QStringLiteral("/m/Tune.wav"), 300'000'000),
          shown_copy(QStringLiteral("/m/Tune.mp3"), 8'000'000)}}};
    dupes::dup_dialog::DuplicatesDialog dups(
        nullptr, {}, nullptr, nullptr,
        [groups](const dupes::duplicates::Progress &p, const dupes::duplicates::Stop &) {
            p(1200, 12345, QStringLiteral("list"));
            return groups;
        },
        {});
    dups.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dups.stop_btn->isHidden(); }, 10000));
    const QStringList loose = test::loose_latin_in(&dups);
    EXPECT_TRUE(loose.isEmpty()) << loose.join(u'\n').toStdString();
}
