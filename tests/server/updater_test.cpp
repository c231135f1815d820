/*
 * Checks the whole self-update: judging a release record, downloading, unpacking beside the
 * running bundle, swapping through a shell script and greeting the user afterwards. The steps are
 * first tested as plain functions, then driven through Updater, whose callbacks replace its
 * questions, warnings and quitting. The macOS tools are shell scripts reached through the shared
 * tools() settings, which InstallRig changes and puts back. Files land in UPDATES(), so tests that
 * write there create a TempHome first. Background work is awaited with QTest::qWaitFor, which
 * keeps the event loop going.
 */
#include "server/updater.h"

#include "core/osflags.h"
#include "server_rig.h"
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

using namespace velmora;
using namespace velmora::server::updater;
using velmora::test::HttpReply;

namespace {

// Repeatable filler without a random source. The 64-bit product is needed: i * 7919 leaves the
// range of a 32-bit int from about i = 271 000, and the releases here are larger. Byte 0 is 0 and
// byte 1 is 989 cut to eight bits, 221.
QByteArray release_bytes(int n = 700000) {
    QByteArray data(n, '\0');
    for (int i = 0; i < n; ++i)
        data[i] = char((qint64(i) * 7919) >> 3);
    return data;
}

// The file is closed before it is made executable, so the whole script is written when it runs.
// ASSERT_TRUE returns from this helper alone, not from its caller.
void write_script(const QString &path, const QByteArray &body) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + body);
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A running "application bundle" in a temporary folder and stand-ins for the macOS tools:
// ditto unpacks a bundle named by the archive's first line, codesign prints the identity in
// the file `identity`, open and xattr note their calls.
struct InstallRig {
    // Members are set up in this order, each path from the one before, and tools() is copied into
    // saved before the constructor body changes it. The folder is destroyed last.
    QTemporaryDir dir;
    // The blanks and the apostrophe are there to test quoting in the swap script.
    QString apps = dir.path() + QStringLiteral("/Apps it's here");
    QString old_app = apps + QStringLiteral("/DJ Velmora.app");
    Tools saved = tools();

    InstallRig() {
        QDir().mkpath(old_app + QStringLiteral("/Contents/MacOS"));
        QFile marker(old_app + QStringLiteral("/Contents/which"));
        marker.open(QIODevice::WriteOnly);
        marker.write("old");
        marker.close();
        const QString bin = dir.path() + QStringLiteral("/bin");
        QDir().mkpath(bin);
        // The archive is the third argument and the target folder the fourth. An empty first line
        // ends with status 3, which is how a failed unpacking is produced.
        write_script(bin + QStringLiteral("/ditto"),
                     "name=$(head -n 1 \"$3\")\n"
                     "[ -n \"$name\" ] || exit 3\n"
                     "mkdir -p \"$4/$name/Contents\" && echo new > \"$4/$name/Contents/which\"\n");
        // The identity goes to standard error, where the real codesign -dvv writes it. Every call
        // succeeds, so acceptance depends on the text alone.
        write_script(bin + QStringLiteral("/codesign"),
                     "if [ \"$1\" = \"-dvv\" ]; then cat \"$(dirname \"$0\")/identity\" >&2; fi\nexit 0\n");
        write_script(bin + QStringLiteral("/open"), "echo \"$1\" >> \"$(dirname \"$0\")/opened\"\n");
        write_script(bin + QStringLiteral("/xattr"), "echo \"$@\" >> \"$(dirname \"$0\")/xattr-calls\"\n");
        set_identity("Executable=x\nIdentifier=com.djvelmora.app\nAuthority=Velmora Test Signer\nAuthority=Root CA\n");
        Tools &t = tools();
        t.ditto = bin + QStringLiteral("/ditto");
        t.codesign = bin + QStringLiteral("/codesign");
        t.open = bin + QStringLiteral("/open");
        t.xattr = bin + QStringLiteral("/xattr");
        t.signer = QStringLiteral("Velmora Test Signer");
        t.bundle_id = QStringLiteral("com.djvelmora.app");
        // Captures this, so the rig must stay where it was built while the tools are in use. The
        // path alone matters: the folder MacOS exists, but no program is put into it.
        t.executable = [this] { return old_app + QStringLiteral("/Contents/MacOS/DJ Velmora"); };
    }
    // tools() is shared by the whole test program; without this it would go on naming deleted
    // files and hold a callback into a dead rig.
    ~InstallRig() { tools() = saved; }
    void set_identity(const QByteArray &text) {
        QFile f(dir.path() + QStringLiteral("/bin/identity"));
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }
    QString zip(const QByteArray &first_line) {
        const QString path = dir.path() + QStringLiteral("/update.zip");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(first_line + "\n");
        return path;
    }
    // Empty until the swap script has called open, so tests can wait on it. Calls are appended, so
    // a second one would add a line and break an exact comparison.
    QString opened() const {
        QFile f(dir.path() + QStringLiteral("/bin/opened"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    }
    QString which(const QString &app) const {
        QFile f(app + QStringLiteral("/Contents/which"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    }
};

// A private home, the local server and a release of 700 000 bytes signed for this computer.
struct DownloadRig {
    // The tests take this rig apart with a structured binding, which goes by position: a member
    // added or moved here has to be added or moved there too. rel comes last because it is signed
    // over data and platform with key.
    servertest::LogLines log;
    test::TempHome home;
    servertest::LocalServer local;
    servertest::SigningKey key;
    QString platform = server::platform_key();
    QByteArray data = release_bytes();
    QJsonObject rel = key.release(QStringLiteral("0.9.27"), data, platform);
};

// A process the swap script waits for.
struct Sleeper {
    QProcess p;
    explicit Sleeper(const QString &seconds) {
        p.start(QStringLiteral("/bin/sleep"), {seconds});
        p.waitForStarted();
    }
    // Ends a sleeper that is still running, such as the 30 s one, and waits so that no process is
    // left behind.
    ~Sleeper() {
        p.kill();
        p.waitForFinished();
    }
};

} // namespace

TEST(UpdateVerification, RefusesEveryTamperedCaseAndAcceptsTheGoodOne) {
    servertest::LogLines log;
    servertest::SigningKey other; // a key the program does not trust (replaced by the next)
    servertest::SigningKey key;
    const QByteArray data = release_bytes(1048576);
    const QString platform = QStringLiteral("mac-arm64");
    const QJsonObject good = key.release(QStringLiteral("0.9.27"), data, platform);
    const QJsonObject foreign = other.release(QStringLiteral("0.9.27"), data, platform);

    QByteArray flipped = data;
    flipped[500000] = char(flipped[500000] ^ 1);
    // Changes one field in a copy of the good record and leaves the others as they were, so a case
    // differs in a single point.
    const auto with = [&](const char *field, const QJsonValue &v) {
        QJsonObject r = good;
        r.insert(QString::fromLatin1(field), v);
        return r;
    };
    const QString digest = good.value(QStringLiteral("sha256")).toString();
    // Wrong bytes, size or digest give "doesn't match". A wrong signature gives "BAD SIGNATURE",
    // and so does a changed version or platform, since the signature covers both. The digest is
    // compared as lower-case text: the same one in capitals is refused. One byte more means
    // 1048577 bytes against a recorded 1048576.
    const struct {
        const char *name;
        QJsonObject rel;
        QByteArray data;
        const char *warning;
    } refused[] = {
        {"one byte of the file", good, flipped, "doesn't match"},
        {"one byte more", good, data + 'x', "doesn't match"},
        {"size in the record", with("size", double(data.size() + 1)), data, "doesn't match"},
        {"size absent", with("size", QJsonValue()), data, "doesn't match"},
        {"size zero", with("size", 0), data, "doesn't match"},
        {"sha256 of another file", with("sha256", QString(64, QLatin1Char('0'))), data, "doesn't match"},
        {"sha256 in capitals", with("sha256", digest.toUpper()), data, "doesn't match"},
        {"signature absent", with("sig", QString()), data, "BAD SIGNATURE"},
        {"signature of another key", with("sig", foreign.value(QStringLiteral("sig"))), data, "BAD SIGNATURE"},
        {"signature cut short", with("sig", good.value(QStringLiteral("sig")).toString().left(40)), data,
         "BAD SIGNATURE"},
        {"version in the record", with("version", QStringLiteral("0.9.28")), data, "BAD SIGNATURE"},
        {"signed for another platform", key.release(QStringLiteral("0.9.27"), data, QStringLiteral("mac-x86_64")), data,
         "BAD SIGNATURE"},
    };
    int count = 0;
    for (const auto &c : refused) {
        const qsizetype before = log.matching(QString::fromLatin1(c.warning)).size();
        const bool ok = signature_ok(c.rel, c.data, platform);
        EXPECT_FALSE(ok) << c.name;
        EXPECT_EQ(log.matching(QString::fromLatin1(c.warning)).size(), before + 1) << c.name;
        count += ok ? 0 : 1;
    }
    std::printf("refused %d of %d\n", count, int(std::size(refused)));
    EXPECT_EQ(count, int(std::size(refused)));

    EXPECT_TRUE(signature_ok(good, data, platform));
    QString wrapped = good.value(QStringLiteral("sig")).toString();
    wrapped.insert(20, QLatin1Char('\n'));
    EXPECT_TRUE(signature_ok(with("sig", wrapped), data, platform));                    // line breaks skipped
    EXPECT_TRUE(signature_ok(with("size", QStringLiteral("1048576")), data, platform)); // size as digits
    EXPECT_EQ(log.matching(QStringLiteral("doesn't match (sha e3b0c44298fc, size 0)")).size(), 0);
    EXPECT_FALSE(signature_ok(good, QByteArray(), platform));
    EXPECT_EQ(log.matching(QStringLiteral("doesn't match (sha e3b0c44298fc, size 0)")).size(), 1);
}

TEST(UpdateVerification, OnlyThePackagedTesterBuildReplacesItself) {
    // All three conditions must hold: a tester build, not from the store, and packaged. In each of
    // the other rows a single condition fails.
    const struct {
        bool tester, store, packaged, may;
    } cases[] = {
        {false, false, true, false}, {true, true, true, false}, {true, false, true, true}, {true, false, false, false}};
    for (const auto &c : cases)
        EXPECT_EQ(can_self_update_from(c.tester, c.store, c.packaged), c.may) << c.tester << c.store << c.packaged;
    // The version becomes part of file and folder names, so a slash, a blank or a quote is
    // refused. It must begin with a digit and have no empty part: "v1.0" and "1..2" fail,
    // "1.0-beta.2" passes.
    const struct {
        const char *version;
        bool ok;
    } versions[] = {{"0.9.27", true},  {"1.0-beta.2", true}, {"0.9.27-rc1", true},       {"", false},
                    {"../0.9", false}, {"0.9 beta", false},  {"0.9';rm -rf ~;'", false}, {"0.9/1", false},
                    {"1..2", false},   {"v1.0", false}};
    for (const auto &v : versions)
        EXPECT_EQ(version_ok(QString::fromLatin1(v.version)), v.ok) << v.version;
}

TEST(UpdateDownload, FetchesWithProgressVerifiesAndStoresOnlyAGoodFile) {
    DownloadRig rig;
    auto &[log, home, local, key, platform, data, rel] = rig;
    HttpReply file = HttpReply::bytes(data);
    file.piece_bytes = 100000;
    file.piece_interval_ms = 5;
    local.http.route("GET", "/v1/download/0.9.27", file, {{"p", platform}});

    QList<int> progress;
    const std::atomic<bool> never{false};
    const Outcome out = download(rel, never, [&](int p) { progress << p; });
    // Not inside an application bundle here: the file is kept, nothing is installed.
    EXPECT_EQ(out.failure, QStringLiteral("place"));
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // The last number reported is 99, although the file is complete; 100 does not come from
    // download().
    EXPECT_EQ(progress.back(), 99);
    QFile saved(UPDATES() + QStringLiteral("/DJ Velmora 0.9.27.zip"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), data);
    EXPECT_EQ(test::mode_of(UPDATES()), 0700u) << "the update folder is its owner's alone";
    EXPECT_EQ(test::mode_of(saved.fileName()), 0600u);
    const test::HttpRequest got = local.http.requests().front();
    EXPECT_EQ(got.header("user-agent"), "DJVelmora");
    EXPECT_TRUE(got.header("content-type").isEmpty());
}

TEST(UpdateDownload, EveryFailureEndsWithItsWordAndWritesNothing) {
    DownloadRig rig;
    auto &[log, home, local, key, platform, data, rel] = rig;
    // Both altered records are refused before anything is sent, which asked = false checks. The
    // version in particular would otherwise go into the request path and the file name.
    QJsonObject no_size = rel;
    no_size.remove(QStringLiteral("size"));
    QJsonObject bad_version = rel;
    bad_version.insert(QStringLiteral("version"), QStringLiteral("../../x"));

    HttpReply cut = HttpReply::bytes(data);
    cut.cut_after = 300000;
    // 5 000 000 bytes beyond the signed size. This counts as a bad file, while a connection cut at
    // 300 000 of 700 000 bytes counts as a network failure.
    HttpReply longer = HttpReply::bytes(data + QByteArray(5000000, 'x'));
    longer.piece_bytes = 262144;
    HttpReply slow = HttpReply::bytes(data);
    slow.piece_bytes = 100000;
    slow.piece_interval_ms = 20;
    // The first byte is 0 in release_bytes, so "Z" changes it while the length stays right; the
    // digest has to notice.
    HttpReply spoiled = HttpReply::bytes(QByteArray(data).replace(0, 1, "Z"));
    const struct {
        const char *name;
        QJsonObject rel;
        HttpReply reply;
        int stop_after; // cancel once this many pieces came; -1 never
        const char *failure;
        bool asked;
    } cases[] = {
        {"not on the server", rel, HttpReply::json(R"({"error": "none"})", 404), -1, "net", true},
        {"connection cut", rel, cut, -1, "net", true},
        {"longer than the release", rel, longer, -1, "bad", true},
        {"a tampered byte", rel, spoiled, -1, "bad", true},
        {"cancelled", rel, slow, 2, "cancel", true},
        {"record without size", no_size, HttpReply::bytes(data), -1, "net", false},
        {"unusable version", bad_version, HttpReply::bytes(data), -1, "net", false},
    };
    for (const auto &c : cases) {
        local.http.clear_requests();
        local.http.route("GET", "/v1/download/*", c.reply);
        int pieces = 0;
        std::atomic<bool> cancel{false};
        // Cancelling happens from inside the progress callback. With stop_after = 2 the first
        // report makes pieces 1 and leaves cancel false, the second makes it 2 and sets it. With
        // -1 the left side is false and nothing is counted.
        const Outcome out =
            download(c.rel, cancel, [&](int) { cancel = c.stop_after >= 0 && ++pieces >= c.stop_after; });
        EXPECT_EQ(out.failure, QString::fromLatin1(c.failure)) << c.name;
        EXPECT_TRUE(out.path.isEmpty()) << c.name;
        EXPECT_EQ(local.http.request_count() > 0, c.asked) << c.name;
        EXPECT_FALSE(QFile::exists(UPDATES() + QStringLiteral("/DJ Velmora 0.9.27.zip"))) << c.name;
    }
    EXPECT_EQ(log.matching(QStringLiteral("update download failed: HTTP 404")).size(), 1);
}

TEST(UpdateInstall, UnpacksBesideTheBundleAndChecksTheExactIdentity) {
    servertest::LogLines log;
    test::TempHome home;
    InstallRig rig;
    // An empty identity keeps the one already set, so the first two cases fail by the layout
    // alone: the bundle must lie directly in the work folder. Signer and identifier are compared
    // as whole lines; "Velmora Test Signer Evil" contains the right name and is still refused.
    const struct {
        const char *name;
        QByteArray first_line;
        QByteArray identity;
        const char *failure;
    } cases[] = {
        {"app in a sub-folder", "sub/DJ Velmora.app", "", "bad"},
        {"no app at all", "", "", "bad"},
        {"another signer", "DJ Velmora.app", "Identifier=com.djvelmora.app\nAuthority=Someone Else\n", "bad"},
        {"signer as part of a line", "DJ Velmora.app",
         "Identifier=com.djvelmora.app\nAuthority=Velmora Test Signer Evil\n", "bad"},
        {"identifier as part of a line", "DJ Velmora.app",
         "Identifier=com.djvelmora.app.evil\nAuthority=Velmora Test Signer\n", "bad"},
        {"the maker's own", "DJ Velmora.app", "Identifier=com.djvelmora.app\nAuthority=Velmora Test Signer\n", ""},
    };
    const QString work = rig.apps + QStringLiteral("/.DJ Velmora update 0.9.27");
    for (const auto &c : cases) {
        QDir().mkpath(work + QStringLiteral("/left-over")); // an earlier attempt's folder goes first
        if (!c.identity.isEmpty())
            rig.set_identity(c.identity);
        const QString zip = rig.zip(c.first_line);
        const Outcome out = unpack(zip, QStringLiteral("0.9.27"));
        EXPECT_EQ(out.failure, QString::fromLatin1(c.failure)) << c.name;
        // Acceptance keeps the work folder, which now holds the new bundle, and removes the
        // archive. Refusal does the reverse, so nothing unpacked stays beside the program.
        if (out.failure.isEmpty()) {
            EXPECT_EQ(out.path, work + QStringLiteral("/DJ Velmora.app"));
            EXPECT_FALSE(QFile::exists(zip)) << "the archive goes once accepted";
            EXPECT_FALSE(QFile::exists(work + QStringLiteral("/left-over")));
        } else {
            EXPECT_FALSE(QFile::exists(work)) << c.name;
            EXPECT_TRUE(QFile::exists(zip)) << c.name << ": a refused archive stays";
        }
    }
    // This path lies in no .app folder, so there is no bundle to replace. The failure is "place",
    // not "bad", although the identity is a good one by now.
    tools().executable = [&] { return rig.dir.path() + QStringLiteral("/plain/DJVelmora"); };
    EXPECT_EQ(unpack(rig.zip("DJ Velmora.app"), QStringLiteral("0.9.27")).failure, QStringLiteral("place"));
    EXPECT_EQ(log.matching(QStringLiteral("update: can't write next to none")).size(), 1);
}

TEST(UpdateInstall, TheSwapScriptWaitsForTheProgramSwapsAndReopens) {
    test::TempHome home;
    InstallRig rig;
    const QString work = rig.apps + QStringLiteral("/.DJ Velmora update 0.9.27");
    const Outcome out = unpack(rig.zip("DJ Velmora.app"), QStringLiteral("0.9.27"));
    ASSERT_TRUE(out.failure.isEmpty());

    // Lives for 0.6 s in the role of the program being replaced. swap() must return without
    // waiting for it, and the check for "old" below has to come while it still runs.
    Sleeper program(QStringLiteral("0.6"));
    ASSERT_TRUE(swap(out.path, program.p.processId()));
    QFile script(UPDATES() + QStringLiteral("/swap.sh"));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(script.readAll());
    // A single quote cannot stand inside a single-quoted shell text, so the text is closed, an
    // escaped quote added and the text opened again: it's becomes it'\''s.
    EXPECT_TRUE(text.contains(QStringLiteral("OLD='") + rig.dir.path() +
                              QStringLiteral("/Apps it'\\''s here/DJ Velmora.app'")));
    // The rig's scripts are not on this fixed search path and are reached by the paths from
    // tools().
    EXPECT_TRUE(text.contains(QStringLiteral("PATH=/usr/bin:/bin:/usr/sbin:/sbin")));
    EXPECT_EQ(rig.which(rig.old_app), QStringLiteral("old")); // nothing moves while the program runs
    // Reopening is awaited because it marks the end: the next lines look at once, so the swap and
    // the removal of the .old copy and the work folder have to come before it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.opened().isEmpty(); }, 10000));
    EXPECT_EQ(rig.opened(), rig.old_app);
    EXPECT_EQ(rig.which(rig.old_app), QStringLiteral("new"));
    EXPECT_FALSE(QFile::exists(rig.old_app + QStringLiteral(".old")));
    EXPECT_FALSE(QFile::exists(work));
}

TEST(UpdateInstall, TheSwapScriptGivesUpOnAProgramThatNeverEnds) {
    test::TempHome home;
    InstallRig rig;
    // Set before swap() starts the script. The 1 s limit runs out long before the 30 s sleeper
    // ends, so the old bundle stays in place and is not opened.
    tools().wait_limit_s = 1;
    const Outcome out = unpack(rig.zip("DJ Velmora.app"), QStringLiteral("0.9.27"));
    ASSERT_TRUE(out.failure.isEmpty());
    Sleeper program(QStringLiteral("30"));
    ASSERT_TRUE(swap(out.path, program.p.processId()));
    const auto swap_log = [] {
        QFile f(UPDATES() + QStringLiteral("/swap.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return swap_log().contains(QStringLiteral("did not end")); }, 10000));
    EXPECT_EQ(rig.which(rig.old_app), QStringLiteral("old"));
    EXPECT_TRUE(rig.opened().isEmpty());
}

TEST(UpdateInstall, ARollBackPutsTheOldBundleBack) {
    test::TempHome home;
    InstallRig rig;
    // The new bundle vanished before the swap: the old one is moved back and reopened.
    ASSERT_TRUE(swap(rig.dir.path() + QStringLiteral("/gone/DJ Velmora.app"), 999999));
    // swap() reports that the script was started, not that the swap succeeded, so the result is
    // read from the bundle. No process is expected under the id 999999.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.opened().isEmpty(); }, 10000));
    EXPECT_EQ(rig.which(rig.old_app), QStringLiteral("old"));
    tools().executable = [&] { return rig.dir.path() + QStringLiteral("/plain/DJVelmora"); };
    EXPECT_FALSE(swap(QStringLiteral("/x.app"), 1));
}

TEST(JustUpdated, TheMarkGreetsOnceAndOnlyTheRightVersion) {
    test::TempHome home;
    const auto write_mark = [](const QByteArray &json) {
        QDir().mkpath(UPDATES());
        QFile f(MARK());
        f.open(QIODevice::WriteOnly);
        f.write(json);
    };
    const double now = double(QDateTime::currentSecsSinceEpoch());
    // Reading a mark uses it up, whether it greets or not; a damaged one stays. An age of 10 s
    // greets, 90 000 s (25 hours) is too old, and a missing time counts like an old one. A time
    // 5000 s ahead is accepted. An empty "to" does not hinder the greeting, while 0.9.28 does not
    // greet a program that is still 0.9.27.
    const struct {
        const char *name;
        QByteArray mark;
        std::optional<QString> result;
        bool kept;
    } cases[] = {
        {"fresh", QJsonDocument(QJsonObject{{"to", "0.9.27"}, {"at", now - 10}}).toJson(), QStringLiteral("0.9.27"),
         false},
        {"old", QJsonDocument(QJsonObject{{"to", "0.9.27"}, {"at", now - 90000}}).toJson(), std::nullopt, false},
        {"future", QJsonDocument(QJsonObject{{"to", "0.9.27"}, {"at", now + 5000}}).toJson(), QStringLiteral("0.9.27"),
         false},
        {"empty to", QJsonDocument(QJsonObject{{"to", ""}, {"at", now}}).toJson(), QStringLiteral("0.9.27"), false},
        {"rolled back", QJsonDocument(QJsonObject{{"to", "0.9.28"}, {"at", now}}).toJson(), std::nullopt, false},
        {"no at", QJsonDocument(QJsonObject{{"to", "0.9.27"}}).toJson(), std::nullopt, false},
        {"damaged", "{not json", std::nullopt, true},
    };
    for (const auto &c : cases) {
        write_mark(c.mark);
        EXPECT_EQ(just_updated(QStringLiteral("0.9.27")), c.result) << c.name;
        EXPECT_EQ(QFile::exists(MARK()), c.kept) << c.name;
        QFile::remove(MARK());
    }
    mark_updated(QStringLiteral("0.9.27"));
    EXPECT_EQ(just_updated(QStringLiteral("0.9.27")), QStringLiteral("0.9.27"));
    EXPECT_EQ(just_updated(QStringLiteral("0.9.27")), std::nullopt); // the second start finds nothing

    // QPointer turns null when the box is deleted, which is how the last check sees that a closed
    // box frees itself.
    QPointer<QMessageBox> box = show_updated(QStringLiteral("0.9.27"));
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->text(), QStringLiteral("✔ העדכון הסתיים — DJ Velmora עכשיו בגרסה 0.9.27"));
    EXPECT_EQ(box->layoutDirection(), Qt::RightToLeft) << "a Hebrew box reads right to left";
    EXPECT_EQ(box->windowTitle(), QStringLiteral("DJ Velmora"));
    box->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return box.isNull(); }, 2000));
}

TEST(UpdateOffer, TheBoxAndWhatEachAnswerDoes) {
    // Notes made of blanks count as no notes. Otherwise the leading blanks and empty lines go, and
    // three line breaks separate the notes from the fixed sentence.
    const struct {
        const char *notes;
        const char *info;
    } notes[] = {
        {"", "העדכון לוקח פחות מדקה. ההגדרות, ההפעלה והטלגרם נשארים."},
        {"  \n ", "העדכון לוקח פחות מדקה. ההגדרות, ההפעלה והטלגרם נשארים."},
        {"\n\n  חדש: דבר\n", "חדש: דבר\n\n\nהעדכון לוקח פחות מדקה. ההגדרות, ההפעלה והטלגרם נשארים."},
    };
    for (const auto &n : notes) {
        const auto box =
            Updater::make_offer_box(QJsonObject{{"version", "0.9.27"}, {"notes", QString::fromUtf8(n.notes)}});
        EXPECT_EQ(box->text(), QStringLiteral("יש גרסה חדשה: 0.9.27"));
        EXPECT_EQ(box->informativeText(), QString::fromUtf8(n.info)) << n.notes;
        EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("עדכן עכשיו"));
        EXPECT_EQ(box->buttonRole(box->escapeButton()), QMessageBox::RejectRole);
        EXPECT_EQ(box->layoutDirection(), Qt::RightToLeft) << "a Hebrew box reads right to left";
        EXPECT_EQ(box->windowTitle(), QStringLiteral("DJ Velmora"));
    }

    const QJsonObject rel{{"version", "0.9.27"}, {"sha256", "ab"}, {"url", "https://example.invalid/get"}};
    // result says whether a download was started, not what the user answered. Where the program
    // may not update itself, or the record has no sha256, the address is opened instead and
    // offer() returns false.
    const struct {
        const char *name;
        bool yes, self;
        QJsonObject rel;
        bool result, busy;
        const char *opened;
    } cases[] = {
        {"later", false, true, rel, false, false, ""},
        {"no self-update", true, false, rel, false, false, "https://example.invalid/get"},
        {"no sha256", true, true, QJsonObject{{"version", "0.9.27"}, {"url", "u"}}, false, false, "u"},
        {"no url either", true, false, QJsonObject{{"version", "0.9.27"}}, false, false, ""},
        {"update now", true, true, rel, true, true, ""},
    };
    for (const auto &c : cases) {
        test::TempHome home;
        server::ScopedBase base{QStringLiteral("http://127.0.0.1:1")}; // the download fails fast
        Updater u(nullptr);
        QString opened;
        QStringList warned;
        u.ask = [&](QMessageBox &) { return c.yes; };
        u.self_update = [&] { return c.self; };
        u.open_url = [&](const QString &url) { opened = url; };
        u.warn = [&](const QString &text) { warned << text; };
        EXPECT_EQ(u.offer(c.rel), c.result) << c.name;
        EXPECT_EQ(u.busy(), c.busy) << c.name;
        EXPECT_EQ(opened, QString::fromLatin1(c.opened)) << c.name;
        if (c.busy) {
            EXPECT_TRUE(u.dialog()->isVisible());
            EXPECT_EQ(u.dialog()->value(), 0);
            u.start(rel); // a second start while one runs does nothing
            ASSERT_TRUE(QTest::qWaitFor([&] { return !u.busy(); }, 10000));
            EXPECT_FALSE(u.dialog()->isVisible());
            // One message in the list also shows that the second start did not run a download of
            // its own.
            EXPECT_EQ(warned, QStringList{failure_message(QStringLiteral("net"))});
        }
    }
}

// The whole path against the local server: offer, download with its window, verification,
// unpacking, the swap script, the mark and the quit.
TEST(Updater, FromOfferToReopenedBundle) {
    test::TempHome home;
    servertest::LocalServer local;
    servertest::SigningKey key;
    InstallRig rig;
    // The ditto script reads the first line; the rest is filler to make the download last.
    // Together 400 015 bytes, so nine pieces at 10 ms, the last of 15 bytes.
    const QByteArray archive = QByteArray("DJ Velmora.app\n") + release_bytes(400000);
    const QJsonObject rel = key.release(QStringLiteral("0.9.27"), archive, server::platform_key());
    HttpReply file = HttpReply::bytes(archive);
    file.piece_bytes = 50000;
    file.piece_interval_ms = 10;
    local.http.route("GET", "/v1/download/0.9.27", file);

    Sleeper program(QStringLiteral("0.5"));
    Updater u(nullptr);
    bool quit = false;
    QStringList warned;
    u.ask = [](QMessageBox &) { return true; };
    u.self_update = [] { return true; };
    u.warn = [&](const QString &text) { warned << text; };
    u.quit = [&] { quit = true; };
    const qint64 pid = program.p.processId(); // taken now: a finished QProcess reports 0
    // The swap script waits for the sleeper and not for the test program, which goes on running.
    u.pid = [pid] { return pid; };
    QList<int> seen;
    ASSERT_TRUE(u.offer(rel));
    QObject::connect(u.dialog(), &QProgressDialog::canceled, [] {});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            seen << u.dialog()->value();
            return !u.busy();
        },
        15000));
    EXPECT_TRUE(warned.isEmpty()) << qPrintable(warned.join(QLatin1Char('\n')));
    EXPECT_TRUE(quit);
    EXPECT_GT(*std::max_element(seen.begin(), seen.end()), 0);
    EXPECT_EQ(just_updated(QStringLiteral("0.9.27")), QStringLiteral("0.9.27"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.opened().isEmpty(); }, 10000));
    EXPECT_EQ(rig.which(rig.old_app), QStringLiteral("new"));
}

TEST(Updater, CancelEndsQuietlyAndAllowsANewAttempt) {
    test::TempHome home;
    servertest::LocalServer local;
    servertest::SigningKey key;
    const QByteArray data = release_bytes(2000000);
    const QJsonObject rel = key.release(QStringLiteral("0.9.27"), data, server::platform_key());
    HttpReply slow = HttpReply::bytes(data);
    slow.piece_bytes = 20000;
    slow.piece_interval_ms = 20;
    local.http.route("GET", "/v1/download/0.9.27", slow);
    Updater u(nullptr);
    QStringList warned;
    u.warn = [&](const QString &text) { warned << text; };
    u.start(rel);
    ASSERT_TRUE(local.http.wait_for_requests(1));
    // A value above 0 proves that data has come, so the click interrupts a running download. One
    // piece of 20 000 bytes is already 1 percent of the file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return u.dialog()->value() > 0; }, 5000));
    QPushButton *cancel = u.dialog()->findChild<QPushButton *>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QStringLiteral("ביטול"));
    cancel->click();
    // The window goes at once, while the download may need a moment to stop. start() does nothing
    // while busy, so the wait comes before the new attempt.
    EXPECT_FALSE(u.dialog()->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !u.busy(); }, 5000));
    EXPECT_TRUE(warned.isEmpty());
    EXPECT_FALSE(QFile::exists(UPDATES() + QStringLiteral("/DJ Velmora 0.9.27.zip")));
    local.http.route("GET", "/v1/download/0.9.27", HttpReply::bytes(data));
    u.start(rel); // a new attempt runs to its end (no bundle here: "place")
    EXPECT_TRUE(u.busy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !u.busy(); }, 10000));
    // A single "place" shows two things: the cancelled run gave no warning, and its cancel did not
    // carry over into the second attempt.
    EXPECT_EQ(warned, QStringList{failure_message(QStringLiteral("place"))});
}
