/*
 * Checks the login start from the command line to the file on disk: which words mark a login
 * start, which command starts this copy, and when apply() writes, keeps or removes the entry, as a
 * desktop file or as a macOS LaunchAgent. The file tests run in a temporary home and read the log
 * beside the entry, since an unchanged entry must leave both untouched. To show that, they age the
 * file before calling apply() again and compare its time afterwards. A small writer supplies
 * property lists in binary form, which the program has to read but does not write itself.
 */
#include "app/autostart.h"

#include "../core/helpers.h"
#include "core/osflags.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <variant>
#include <vector>

using namespace velmora;
using test::read_bytes;

namespace {

// Puts the file's modification time in the past, so a rewrite shows.
QDateTime age(const QString &path) {
    const QDateTime old = QDateTime::currentDateTime().addDays(-3);
    QFile f(path);
    // ReadWrite keeps the content, and setFileTime() needs an open file.
    f.open(QIODevice::ReadWrite);
    f.setFileTime(old, QFileDevice::FileModificationTime);
    // Returns the time read back from the file system, which may store it more coarsely than old;
    // later comparisons need the stored value.
    return QFileInfo(path).lastModified();
}

// Apple's binary property-list form of a dictionary of strings, truth values and lists of
// strings: one object per value, one-byte references, two-byte offsets.
class BinaryPlistWriter {
public:
    using Entry = std::pair<QString, std::variant<QString, bool, QStringList>>;
    // Lays out the header, the objects, the offset table and the trailer, in that order. Meant for
    // small input: the dictionary and each list must have fewer than 15 entries, as their counts
    // sit in four bits, there may be at most 256 objects for the one-byte references, and offsets
    // must fit in two bytes.
    QByteArray write(const std::vector<Entry> &dict) {
        // One writer serves several calls, so the objects of the call before have to go first.
        m_objects.clear();
        m_objects.emplace_back(); // the dictionary itself, filled below
        QByteArray keys, values;
        for (const auto &[key, value] : dict) {
            keys += char(add_string(key));
            if (const auto *s = std::get_if<QString>(&value)) {
                values += char(add_string(*s));
            } else if (const auto *b = std::get_if<bool>(&value)) {
                values += char(add(QByteArray(1, *b ? '\x09' : '\x08')));
            } else {
                const QStringList &items = std::get<QStringList>(value);
                QByteArray refs;
                for (const QString &item : items)
                    refs += char(add_string(item));
                // The items are added before their list, whose bytes are a marker with the count
                // and then one reference per item: two words give 0xA2 and two bytes.
                values += char(add(QByteArray(1, char(0xA0 | items.size())) + refs));
            }
        }
        // Filled last, when the references are known. All key references come before all value
        // references: two entries with plain string values give D2 01 03 02 04.
        m_objects[0] = QByteArray(1, char(0xD0 | dict.size())) + keys + values;
        QByteArray out = "bplist00";
        QByteArray table;
        for (const QByteArray &o : m_objects) {
            // Each offset is noted before its object is appended, high byte first. The dictionary
            // follows the eight header bytes, so the table begins with 00 08.
            table += char(out.size() >> 8);
            table += char(out.size() & 0xff);
            out += o;
        }
        const qint64 table_at = out.size();
        out += table;
        // The trailer is always 32 bytes (6 + 1 + 1 + 3 * 8) and is found from the end of the
        // file.
        QByteArray trailer(6, '\0');
        trailer += char(2); // offset size
        trailer += char(1); // reference size
        // Object count, index of the top object (0, the dictionary) and place of the offset table,
        // each as eight bytes with the high byte first.
        for (qint64 v : {qint64(m_objects.size()), qint64(0), table_at})
            for (int shift = 56; shift >= 0; shift -= 8)
                trailer += char((v >> shift) & 0xff);
        return out + trailer;
    }

private:
    // Returns the object's index, which is what references hold. Equal values are not shared; each
    // call makes a new object.
    int add(const QByteArray &object) {
        m_objects.push_back(object);
        return int(m_objects.size() - 1);
    }
    int add_string(const QString &s) {
        const QByteArray latin = s.toLatin1();
        // toLatin1() puts a substitute for characters it cannot hold, so a Hebrew string does not
        // survive the round trip and is written as UTF-16 instead.
        const bool ascii = QString::fromLatin1(latin) == s && !latin.contains('\x80');
        const qsizetype n = s.size();
        QByteArray o;
        const char type = ascii ? 0x50 : 0x60;
        // A length below 15 fits in the marker's low four bits: "Label" starts with 0x55. From 15
        // on these bits are all set and a one-byte integer object carries the length:
        // "ProgramArguments", 16 characters, starts with 5F 10 10. The length counts UTF-16 units
        // in both forms and must stay below 256.
        if (n < 15) {
            o += char(type | n);
        } else {
            o += char(type | 0x0F);
            o += char(0x10);
            o += char(n);
        }
        if (ascii) {
            o += latin;
        } else {
            for (const QChar c : s) {
                o += char(c.unicode() >> 8);
                o += char(c.unicode() & 0xff);
            }
        }
        return add(o);
    }
    std::vector<QByteArray> m_objects;
};

// The space in the folder name is wanted: it makes the desktop entry quote the program but not the
// flag.
const QStringList K_COMMAND{QStringLiteral("/opt/DJ Velmora/DJVelmora"), QStringLiteral("--autostart")};

} // namespace

TEST(Autostart, LoginStartIsTheExactFlagOrTheStoreStarter) {
    // The flag counts at any place after the program, but only as a whole word in the same case.
    // The starter is known by the file name of the first word, in any case and after either kind
    // of slash, and needs its .exe ending. An empty list or an empty first word is no login start.
    const struct {
        QStringList words;
        bool login;
    } cases[] = {
        {{"/usr/bin/DJVelmora", "--autostart"}, true},
        {{"/usr/bin/DJVelmora", "-x", "--autostart", "y"}, true},
        {{"/usr/bin/DJVelmora", "--AUTOSTART"}, false},
        {{"/usr/bin/DJVelmora", "--autostart=1"}, false},
        {{"C:\\Program Files\\DJ Velmora\\dj velmora autostart.EXE"}, true},
        {{"/opt/DJ Velmora Autostart.exe", "--other"}, true},
        {{"/opt/DJ Velmora Autostart"}, false},
        {{"/usr/bin/DJVelmora"}, false},
        {{""}, false},
        {{}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(app::autostart::started_by_login(c.words), c.login) << c.words.join(' ').toStdString();
    // This test program was not started by a login entry.
    EXPECT_FALSE(app::autostart::started_by_login());
}

TEST(Autostart, CommandStartsThisVeryCopy) {
    QTemporaryDir dir;
    test::write_bytes(dir.filePath("bin/DJVelmora"), "x");
    test::write_bytes(dir.filePath("bin/Velmora.exe"), "x");
    test::write_bytes(dir.filePath("own/real"), "x");
    QFile::link(dir.filePath("bin/DJVelmora"), dir.filePath("bin/link"));
    const QString flag = QStringLiteral("--autostart");
    const QString own = dir.filePath("own/real");
    // The order of choice: the start path if that file exists, then the same path with .exe, then
    // the program's own path if it exists, and the start path again when nothing does. There is no
    // folder x, so the second case finds its file only if the path is cleaned as text first.
    const struct {
        QString arg0, own;
        QString program;
    } cases[] = {
        {dir.filePath("bin/DJVelmora"), own, dir.filePath("bin/DJVelmora")},
        {dir.filePath("bin/./x/../DJVelmora"), own, dir.filePath("bin/DJVelmora")}, // normalised
        {dir.filePath("bin/link"), own, dir.filePath("bin/link")},                  // links are not resolved
        {dir.filePath("bin/Velmora"), own, dir.filePath("bin/Velmora.exe")},
        {dir.filePath("bin/missing"), own, own},
        {dir.filePath("bin/missing"), dir.filePath("own/missing"), dir.filePath("bin/missing")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(app::autostart::command(c.arg0, c.own), (QStringList{c.program, flag})) << c.arg0.toStdString();

    // A relative start path is made absolute against the current folder.
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(dir.filePath("bin"));
    EXPECT_EQ(app::autostart::command(QStringLiteral("DJVelmora"), own),
              (QStringList{dir.filePath("bin/DJVelmora"), flag}));
    // The current folder belongs to the whole process, so it is put back for the tests that
    // follow.
    QDir::setCurrent(cwd);

    // This test program.
    EXPECT_EQ(app::autostart::command(), (QStringList{QCoreApplication::applicationFilePath(), flag}));
}

TEST(Autostart, DesktopEntryFollowsTheSetting) {
    test::TempHome home;
    test::LogFile log;
    const QString path = home.config_home() + QStringLiteral("/autostart/com.djvelmora.autostart.owner.desktop");
    EXPECT_EQ(app::autostart::entry_path(), path);

    app::autostart::apply(true, K_COMMAND);
    // Compared byte for byte, so the order of the lines and the final line break count as well.
    EXPECT_EQ(read_bytes(path), QByteArray("[Desktop Entry]\n"
                                           "Type=Application\n"
                                           "Name=DJ Velmora (owner)\n"
                                           "Exec=\"/opt/DJ Velmora/DJVelmora\" --autostart\n"
                                           "Terminal=false\n"
                                           "X-GNOME-Autostart-enabled=true\n"));
    EXPECT_TRUE(log.contains("INFO velmora.autostart: autostart on: " + path));

    // Unchanged: not written, nothing logged.
    const QDateTime stamp = age(path);
    const QString before = log.text();
    app::autostart::apply(true, K_COMMAND);
    // The aged time would have jumped to the present if the file had been written again, even with
    // equal content.
    EXPECT_EQ(QFileInfo(path).lastModified(), stamp);
    EXPECT_EQ(log.text(), before);

    // Moved copy, damaged or foreign content: rewritten without an error.
    for (const QByteArray &content : {QByteArray(), QByteArray("garbage\n\x01\x02"),
                                      QByteArray("[Desktop Entry]\nExec=/old/place --autostart\n")}) {
        test::write_bytes(path, content);
        app::autostart::apply(true, K_COMMAND);
        EXPECT_EQ(read_bytes(path), app::autostart::desktop_content(K_COMMAND));
    }
    // The log covers the whole test up to here: content that cannot be understood counts as
    // different, not as a failure.
    EXPECT_FALSE(log.contains("ERROR"));

    app::autostart::apply(false, K_COMMAND);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(log.contains("INFO velmora.autostart: autostart off"));
    const QString after_off = log.text();
    // With no entry left, switching off again has nothing to remove and must not log a second
    // time.
    app::autostart::apply(false, K_COMMAND);
    EXPECT_EQ(log.text(), after_off);
}

TEST(Autostart, ExecQuotingOfAwkwardPaths) {
    // Two layers of escaping meet here. Inside quotes, Exec wants a backslash before a quote,
    // dollar, backtick or backslash; the desktop file's string rules then double every backslash.
    // So a quote ends up with two backslashes before it, and one backslash becomes four. A percent
    // sign is doubled because it begins a field code in Exec. Hebrew letters alone need no quotes.
    const struct {
        QString program;
        const char *exec;
    } cases[] = {
        {QStringLiteral("/opt/velmora/DJVelmora"), "Exec=/opt/velmora/DJVelmora --autostart"},
        {QStringLiteral("/home/dj/100% Hits/DJVelmora"), "Exec=\"/home/dj/100%% Hits/DJVelmora\" --autostart"},
        {QStringLiteral("/home/dj/a\"b$c`d\\e/DJVelmora"),
         "Exec=\"/home/dj/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e/DJVelmora\" --autostart"},
        {QStringLiteral("/home/dj/תקליטן/DJVelmora"), "Exec=/home/dj/תקליטן/DJVelmora --autostart"},
    };
    for (const auto &c : cases) {
        const QString content =
            QString::fromUtf8(app::autostart::desktop_content({c.program, QStringLiteral("--autostart")}));
        // The line break shows that nothing follows the flag on the Exec line.
        EXPECT_TRUE(content.contains(QString::fromUtf8(c.exec) + QLatin1Char('\n'))) << content.toStdString();
    }
}

TEST(Autostart, LaunchAgentOnMac) {
    test::TempHome home;
    // Sets the system flag, so the macOS entry can be tested on another system too; it has to come
    // before the first call that asks for the entry's path.
    core::ScopedOs mac(true, false);
    test::LogFile log;
    const QString path = QDir::homePath() + QStringLiteral("/Library/LaunchAgents/com.djvelmora.autostart.owner.plist");
    EXPECT_EQ(app::autostart::entry_path(), path);

    app::autostart::apply(true, K_COMMAND);
    // Kept as the reference for the rest of the test: every later rewrite must give exactly these
    // bytes.
    const QByteArray written = read_bytes(path);
    EXPECT_TRUE(written.contains("<key>Label</key>\n\t<string>com.djvelmora.autostart.owner</string>"));
    EXPECT_TRUE(
        written.contains("<key>ProgramArguments</key>\n\t<array>\n\t\t<string>/opt/DJ Velmora/DJVelmora</string>\n"
                         "\t\t<string>--autostart</string>\n\t</array>"));
    EXPECT_TRUE(written.contains("<key>RunAtLoad</key>\n\t<true/>"));
    EXPECT_TRUE(written.contains("<key>ProcessType</key>\n\t<string>Interactive</string>"));
    EXPECT_TRUE(log.contains("INFO velmora.autostart: autostart on: " + path));

    // The same four keys laid out otherwise count as equal: left alone.
    const QByteArray same_other_layout =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        "<key>RunAtLoad</key><true/><key>ProgramArguments</key><array><string>/opt/DJ Velmora/DJVelmora</string>"
        "<string>--autostart</string></array><key>ProcessType</key><string>Interactive</string>"
        "<key>Label</key><string>com.djvelmora.autostart.owner</string></dict></plist>";
    test::write_bytes(path, same_other_layout);
    // Aged only after write_bytes(), which gives the file a fresh time.
    const QDateTime stamp = age(path);
    app::autostart::apply(true, K_COMMAND);
    EXPECT_EQ(read_bytes(path), same_other_layout);
    EXPECT_EQ(QFileInfo(path).lastModified(), stamp);

    // A fifth key, RunAtLoad false, another program, empty, plain text, XML cut off: rewritten.
    QByteArray fifth = same_other_layout;
    fifth.replace("</dict>", "<key>KeepAlive</key><true/></dict>");
    QByteArray not_at_load = same_other_layout;
    not_at_load.replace("<key>RunAtLoad</key><true/>", "<key>RunAtLoad</key><false/>");
    QByteArray moved = same_other_layout;
    moved.replace("/opt/DJ Velmora/", "/Applications/Old/");
    for (const QByteArray &content : {fifth, not_at_load, moved, QByteArray(), QByteArray("just text"),
                                      same_other_layout.left(same_other_layout.size() / 2)}) {
        test::write_bytes(path, content);
        app::autostart::apply(true, K_COMMAND);
        // The result must not depend on what the file held before; nothing of the old content,
        // such as the fifth key, may be carried over.
        EXPECT_EQ(read_bytes(path), written) << content.toStdString();
    }
    EXPECT_FALSE(log.contains("ERROR"));

    // A copy running from a mounted disk or the translocation place: skipped, the entry stays.
    for (const QString &program : {QStringLiteral("/Volumes/DJ Velmora/DJ Velmora.app/Contents/MacOS/DJVelmora"),
                                   QStringLiteral("/private/var/folders/x/AppTranslocation/1/d/DJVelmora")}) {
        app::autostart::apply(true, {program, QStringLiteral("--autostart")});
        // The entry from the last rewrite still names the installed program; a temporary path must
        // not replace it, as it may be gone at the next login.
        EXPECT_EQ(read_bytes(path), written);
        EXPECT_TRUE(log.contains("INFO velmora.autostart: autostart skipped (temporary path): " + program));
    }
    // Switching off is not skipped there.
    app::autostart::apply(false, {QStringLiteral("/Volumes/DJ/DJVelmora"), QStringLiteral("--autostart")});
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(Autostart, LaunchAgentInBinaryFormIsReadToo) {
    test::TempHome home;
    core::ScopedOs mac(true, false);
    const QString path = app::autostart::entry_path();
    // The XML that apply() is expected to write, also in place of a binary file.
    const QByteArray xml = app::autostart::plist_content(K_COMMAND);
    // The order matters below: index 1 is replaced with the Hebrew command and index 2 with a
    // false RunAtLoad.
    const std::vector<BinaryPlistWriter::Entry> wanted{
        {"Label", QStringLiteral("com.djvelmora.autostart.owner")},
        {"ProgramArguments", K_COMMAND},
        {"RunAtLoad", true},
        {"ProcessType", QStringLiteral("Interactive")},
    };
    BinaryPlistWriter writer;
    const QByteArray same = writer.write(wanted);
    test::LogFile log;
    test::write_bytes(path, same);
    const QDateTime stamp = age(path);
    app::autostart::apply(true, K_COMMAND);
    EXPECT_EQ(read_bytes(path), same);
    EXPECT_EQ(QFileInfo(path).lastModified(), stamp);
    // Still empty: a binary entry with the wanted values is as good as the XML one, so nothing is
    // written or logged.
    EXPECT_EQ(log.text(), QString());

    // A Hebrew folder name travels as UTF-16 in the binary form.
    const QStringList hebrew{QStringLiteral("/Applications/תקליטן/DJVelmora"), QStringLiteral("--autostart")};
    std::vector<BinaryPlistWriter::Entry> hebrew_entry = wanted;
    hebrew_entry[1].second = hebrew;
    const QByteArray hebrew_bytes = writer.write(hebrew_entry);
    test::write_bytes(path, hebrew_bytes);
    app::autostart::apply(true, hebrew);
    // The bytes stay only if the Hebrew path was decoded to the very words of the command; a
    // misread path would bring a rewrite in XML.
    EXPECT_EQ(read_bytes(path), hebrew_bytes);

    std::vector<BinaryPlistWriter::Entry> not_at_load = wanted;
    not_at_load[2].second = false;
    std::vector<BinaryPlistWriter::Entry> fifth = wanted;
    fifth.push_back({"KeepAlive", true});
    // Two readable lists with wrong values, then two damaged ones: the first lacks five bytes of
    // its trailer, the second has the right header, but its last 32 bytes, read as a trailer, give
    // impossible counts and offsets.
    for (const QByteArray &content : {writer.write(not_at_load), writer.write(fifth), same.left(same.size() - 5),
                                      QByteArray("bplist00") + QByteArray(40, '\xff')}) {
        test::write_bytes(path, content);
        app::autostart::apply(true, K_COMMAND);
        // A rewrite changes the form as well: the binary file is replaced by XML.
        EXPECT_EQ(read_bytes(path), xml);
    }
    EXPECT_FALSE(log.contains("ERROR"));
}

TEST(Autostart, FailuresAreLoggedAndSwallowed) {
    test::TempHome home;
    core::ScopedOs mac(true, false);
    // A plain file where the LaunchAgents folder should be.
    test::write_bytes(QDir::homePath() + QStringLiteral("/Library/LaunchAgents"), "not a folder");
    test::LogFile log;
    // The entry's folder cannot be made while a file has its name, so writing fails; the call must
    // still return normally, with the log as the only sign.
    app::autostart::apply(true, K_COMMAND);
    // The line break fixes the end of the message: the line for a success goes on with a colon and
    // the path.
    EXPECT_TRUE(log.contains("ERROR velmora.autostart: autostart on\n")) << log.text().toStdString();
}
