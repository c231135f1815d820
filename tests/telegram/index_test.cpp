// The walk through the groups, the index, the depth of each group and the list in memory, over
// the scripted TDLib.
#include "log_capture.h"
#include "rig.h"
#include "telegram/telegram_p.h"
#include "text/textutil.h"
#include "tools/consent.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;
using telegram::telegram_source::TelegramSource;
using test::FakePost;
using test::SourceRig;

namespace {

constexpr qint64 DAY = 86400;
constexpr qint64 A = -1001000000001, B = -1001000000002;

// A signed-in account following groups A and B. A holds 8 audio posts a day apart, two old ones
// (400 and 800 days), a document posted as a song, a document that is no song and a text post;
// B one song.
struct SyncRig : SourceRig {
    SyncRig() {
        td->signed_in = true;
        store.set(QStringLiteral("tg_days_back"), 365);
        std::vector<FakePost> a;
        qint64 id = 1000;
        for (int i = 1; i <= 8; ++i)
            a.push_back(
                {id--, now - i * DAY, QStringLiteral("audio"), QStringLiteral("Artist %1 - Song %1.mp3").arg(i)});
        a.push_back({id--, now - 20 * DAY, QStringLiteral("document"), QStringLiteral("Posted As File.flac")});
        a.push_back({id--, now - 21 * DAY, QStringLiteral("document"), QStringLiteral("flyer.pdf")});
        a.push_back({id--, now - 22 * DAY, QStringLiteral("text")});
        a.push_back({id--, now - 400 * DAY, QStringLiteral("audio"), QStringLiteral("Old.mp3")});
        a.push_back({id--, now - 800 * DAY, QStringLiteral("audio"), QStringLiteral("Older.mp3")});
        td->posts[A] = a;
        td->posts[B] = {
            {50, now - 3 * DAY, QStringLiteral("audio"), QString(), QStringLiteral("Shir"), QStringLiteral("Zamar")}};
    }
    TelegramSource &start_following() {
        TelegramSource &s = start();
        s.set_chats({{A, QStringLiteral("Israeli DJs")}, {B, QStringLiteral("Techno")}});
        return s;
    }
    bool sync_and_wait(bool quiet = false) {
        source->sync(quiet);
        return QTest::qWaitFor([&] { return !source->syncing(); }, 10000);
    }
    void add_post(qint64 chat, const FakePost &p) {
        std::lock_guard lock(td->mutex());
        auto &list = td->posts[chat];
        list.insert(list.begin(), p);
    }
    QList<qint64> search_froms(qint64 chat, const QString &filter_end) {
        QList<qint64> out;
        for (const QJsonObject &r : td->sent(QStringLiteral("searchChatMessages")))
            if (r.value(QStringLiteral("chat_id")).toInteger() == chat && r.value(QStringLiteral("filter"))
                                                                              .toObject()
                                                                              .value(QStringLiteral("@type"))
                                                                              .toString()
                                                                              .endsWith(filter_end))
                out << r.value(QStringLiteral("from_message_id")).toInteger();
        return out;
    }
};

} // namespace

TEST(TelegramSync, PagesDownToTheDepthThenOnlyTheNewPosts) {
    SyncRig rig;
    TelegramSource &source = rig.start_following();
    ASSERT_TRUE(rig.sync_and_wait());
    // Within a year: 8 audio posts and the song posted as a file; not the pdf, the text or the
    // posts older than the depth.
    auto cov = source.coverage();
    EXPECT_EQ(cov.value(A).first, 9);
    EXPECT_EQ(cov.value(A).second, rig.now - 20 * DAY);
    EXPECT_EQ(cov.value(B), (std::pair<qint64, qint64>(1, rig.now - 3 * DAY)));
    // Pages of 3, each resuming where the one before stopped; the third meets the depth.
    EXPECT_EQ(rig.search_froms(A, QStringLiteral("Audio")), (QList<qint64>{0, 998, 995}));

    // A new post: the next sync reads only down to what it knew.
    rig.add_post(A, {2000, rig.now - 1000, QStringLiteral("audio"), QStringLiteral("Fresh.mp3")});
    const int before = rig.td->count(QStringLiteral("searchChatMessages"));
    ASSERT_TRUE(rig.sync_and_wait());
    EXPECT_EQ(source.coverage().value(A).first, 10);
    EXPECT_EQ(rig.td->count(QStringLiteral("searchChatMessages")) - before, 4); // one page per group and search

    // Deeper: the walk goes on below where the depth stopped it, down to the first post.
    source.set_depth(A, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !source.syncing(); }, 10000));
    cov = source.coverage();
    EXPECT_EQ(cov.value(A).first, 12);
    EXPECT_EQ(cov.value(A).second, rig.now - 800 * DAY);
    EXPECT_EQ(rig.search_froms(A, QStringLiteral("Audio")).last(), 993);

    // Shallower: older rows leave at once, without asking Telegram.
    QSignalSpy changed(&source, &TelegramSource::changed);
    const int asked = rig.td->count(QStringLiteral("searchChatMessages"));
    test::LogCapture log("velmora.telegram");
    source.set_depth(A, 365);
    EXPECT_EQ(source.coverage().value(A).first, 10);
    EXPECT_EQ(rig.td->count(QStringLiteral("searchChatMessages")), asked);
    EXPECT_GE(changed.count(), 1);
    EXPECT_TRUE(log.has_line(QStringLiteral("telegram depth of %1: 0 -> 365 days").arg(A)));
    EXPECT_EQ(source.depth(A), 365);
    EXPECT_EQ(source.depth(B), 365); // the general setting
}

TEST(TelegramSync, AnInterruptedWalkResumesWhereItStopped) {
    SyncRig rig;
    rig.td->search_budget = 2; // two pages of A's music, then failures
    TelegramSource &source = rig.start_following();
    QSignalSpy failed(&source, &TelegramSource::failed);
    ASSERT_TRUE(rig.sync_and_wait());
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.first().at(1).toLongLong(), 0); // a sync's failure names no post
    EXPECT_EQ(source.coverage().value(A).first, 6);

    rig.td->search_budget = -1;
    ASSERT_TRUE(rig.sync_and_wait());
    EXPECT_EQ(source.coverage().value(A).first, 9);
    // The second sync read the top for new posts, then went on where the failed page was.
    EXPECT_EQ(rig.search_froms(A, QStringLiteral("Audio")), (QList<qint64>{0, 998, 995, 0, 995}));
}

TEST(TelegramSync, QuietFailuresShowOncePerSessionAndAskedForOnesAlways) {
    SyncRig rig;
    rig.td->search_budget = 0;
    TelegramSource &source = rig.start_following();
    QSignalSpy failed(&source, &TelegramSource::failed);
    ASSERT_TRUE(rig.sync_and_wait(true));
    ASSERT_TRUE(rig.sync_and_wait(true));
    EXPECT_EQ(failed.count(), 1);
    EXPECT_TRUE(source.sync_failed_shown());
    ASSERT_TRUE(rig.sync_and_wait(false));
    EXPECT_EQ(failed.count(), 2);
    source.reset_sync_failed_shown(); // a new DJ session
    ASSERT_TRUE(rig.sync_and_wait(true));
    EXPECT_EQ(failed.count(), 3);
}

// The tester edition syncs only once this version of the terms was accepted: an acceptance of
// other terms counts as none. Elsewhere the terms play no part.
TEST(TelegramSync, TheTesterEditionWaitsForTheCurrentTerms) {
    using core::settings::Object;
    struct Row {
        const char *what;
        bool tester;
        core::settings::Value terms;
        bool syncs;
    } const rows[] = {
        {"none accepted", true, nullptr, false},
        {"earlier terms", true, Object{{"version", "0.9"}, {"at", "2025-01-01T10:00:00"}}, false},
        {"these terms", true, Object{{"version", tools::consent::TERMS_VERSION}, {"at", "2025-01-01T10:00:00"}}, true},
        {"full edition", false, nullptr, true},
    };
    for (const Row &row : rows) {
        SyncRig rig;
        rig.options.tester = row.tester;
        rig.store.set(QStringLiteral("tg_terms"), row.terms);
        rig.start_following();
        ASSERT_TRUE(rig.sync_and_wait()) << row.what;
        EXPECT_EQ(rig.td->count(QStringLiteral("searchChatMessages")) > 0, row.syncs) << row.what;
    }
}

TEST(TelegramSync, NothingToDoWithoutGroupsOrKey) {
    SyncRig rig;
    TelegramSource &source = rig.start();
    EXPECT_FALSE(source.configured());
    source.sync();
    EXPECT_FALSE(source.syncing());
    source.set_chats({{A, QStringLiteral("Israeli DJs")}});
    EXPECT_TRUE(source.configured());
    rig.store.set(QStringLiteral("tg_api_id"), QString());
    EXPECT_FALSE(source.configured());
    source.sync();
    EXPECT_FALSE(source.syncing());
    EXPECT_EQ(rig.td->count(QStringLiteral("searchChatMessages")), 0);
}

TEST(TelegramGroups, ChosenGroupsAndTheOlderSingleGroupSetting) {
    SyncRig rig;
    TelegramSource &source = rig.start();
    EXPECT_TRUE(source.chats().empty());
    rig.store.set(QStringLiteral("tg_chat_id"), A);
    rig.store.set(QStringLiteral("tg_chat_title"), QStringLiteral("Old choice"));
    EXPECT_EQ(source.chats(), (telegram::telegram_source::Chats{{A, QStringLiteral("Old choice")}}));
    source.set_chats({{B, QStringLiteral("Techno")}, {A, QStringLiteral("Israeli DJs")}});
    EXPECT_EQ(source.chats(),
              (telegram::telegram_source::Chats{{B, QStringLiteral("Techno")}, {A, QStringLiteral("Israeli DJs")}}));
    EXPECT_EQ(rig.store.get(QStringLiteral("tg_chat_id")).to_int(), B);
    EXPECT_EQ(source.chat_count(), 2);
    source.set_chats({});
    EXPECT_TRUE(rig.store.get(QStringLiteral("tg_chat_id")).is_null());
    EXPECT_TRUE(source.chats().empty());
}

TEST(TelegramList, LoadUnloadAndThePreparedList) {
    SyncRig rig;
    TelegramSource &source = rig.start_following();
    ASSERT_TRUE(rig.sync_and_wait());
    EXPECT_TRUE(source.unload()); // nothing held
    EXPECT_EQ(source.track_count(), 0);

    source.load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return source.in_memory() && !source.loading(); }, 10000));
    auto list = source.tracks();
    ASSERT_EQ(list->size(), 10u);
    // Newest post first, with the group's title; titles and artists from the tags, else the name.
    EXPECT_EQ(list->at(0)->path, QStringLiteral("Artist 1 - Song 1.mp3"));
    EXPECT_EQ(list->at(0)->artist, QStringLiteral("Artist 1"));
    EXPECT_EQ(list->at(0)->title, QStringLiteral("Song 1"));
    EXPECT_EQ(list->at(0)->tg_group, QStringLiteral("Israeli DJs"));
    EXPECT_EQ(list->at(0)->source, library::Source::Telegram);
    for (size_t i = 1; i < list->size(); ++i)
        EXPECT_GE(*list->at(i - 1)->tg_date, *list->at(i)->tg_date);
    const auto named = std::find_if(list->begin(), list->end(), [](const auto &t) { return t->tg_chat == B; });
    ASSERT_NE(named, list->end());
    EXPECT_EQ((*named)->path, QStringLiteral("Zamar - Shir.mp3")); // no file name: made from the tags
    EXPECT_FALSE((*named)->hay.isEmpty());

    test::LogCapture log("velmora.telegram");
    EXPECT_TRUE(source.unload());
    EXPECT_FALSE(source.in_memory());
    EXPECT_TRUE(log.has_line(QStringLiteral("telegram list out of memory (10 files), DJ software closed")));

    // The prepared list follows the index: a post synced since shows on the next load, with the
    // same records as made afresh.
    rig.add_post(B, {60, rig.now - 100, QStringLiteral("audio"), QStringLiteral("New One.mp3")});
    ASSERT_TRUE(rig.sync_and_wait());
    source.load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return source.in_memory() && !source.loading(); }, 10000));
    EXPECT_EQ(source.track_count(), 11);
    EXPECT_EQ(source.tracks()->at(0)->path, QStringLiteral("New One.mp3"));
    EXPECT_TRUE(source.unload());
    source.load(); // read from the prepared list this time
    ASSERT_TRUE(QTest::qWaitFor([&] { return source.in_memory() && !source.loading(); }, 10000));
    ASSERT_EQ(source.track_count(), 11);
    for (size_t i = 0; i < 11; ++i) {
        const library::Track &again = *source.tracks()->at(i);
        library::Track fresh = again;
        fresh.finalize();
        EXPECT_EQ(again, fresh);
        EXPECT_EQ(again.name_key, fresh.name_key);
    }

    // A group left out of the choice leaves the list at once when it is held.
    source.set_chats({{B, QStringLiteral("Techno")}});
    source.chat_changed();
    EXPECT_EQ(source.track_count(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !source.syncing(); }, 10000));
}

// Telegram names are judged by spelling alone: what the DJ's library taught the word-direction
// learner does not change how the list reads. The post's name has no spelling clue; the first
// library teaches its words in the other order.
TEST(TelegramList, ReadsTheSameWhateverLibraryIsLoaded) {
    struct Forget {
        ~Forget() { text::learn_vocab({}); }
    } forget;
    const QStringList libraries[] = {{QStringLiteral("םוקמ רוא"), QStringLiteral("םותכ רשג")},
                                     {QStringLiteral("Artist - Song")}};
    std::vector<std::string> read;
    for (const QStringList &names : libraries) {
        text::learn_vocab(names);
        SyncRig rig;
        rig.td->posts[A].clear();
        rig.td->posts[B] = {{50, rig.now - DAY, QStringLiteral("audio"), QStringLiteral("רשג רוא.mp3")}};
        TelegramSource &source = rig.start_following();
        ASSERT_TRUE(rig.sync_and_wait());
        source.load();
        ASSERT_TRUE(QTest::qWaitFor([&] { return source.in_memory() && !source.loading(); }, 10000));
        ASSERT_EQ(source.track_count(), 1);
        const library::Track &t = *source.tracks()->front();
        read.push_back((t.display + u'|' + t.hay + u'|' + t.name_key.value_or(QString())).toStdString());
    }
    EXPECT_EQ(read[0], read[1]);
    EXPECT_EQ(read[1].rfind(QStringLiteral("רשג רוא|").toStdString(), 0), 0u) << read[1];
}

TEST(TelegramList, UnloadWaitsWhileADownloadRuns) {
    SyncRig rig;
    rig.td->files_complete_at_once = false;
    TelegramSource &source = rig.start_following();
    ASSERT_TRUE(rig.sync_and_wait());
    source.load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return source.in_memory() && !source.loading(); }, 10000));
    source.download(source.tracks()->at(0), std::nullopt);
    EXPECT_FALSE(source.unload());
    EXPECT_TRUE(source.in_memory());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.td->count(QStringLiteral("downloadFile")) == 1; }, 10000));
    rig.td->release_files();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !source.downloading(A, 1000); }, 10000));
    EXPECT_TRUE(source.unload());
}
