/*
 * Works out how this copy was started, builds a login entry that starts it again, and brings the
 * entry on disk into line with the wanted state. The public apply functions turn away editions and
 * systems without an entry, then hand over to apply_entry, which throws on failure; apply catches
 * and logs it. The file is written only when its content differs, and on macOS the comparison is
 * made on parsed values, which is why readers for both property-list forms live here. The entry's
 * path and label depend on the edition, so turning one edition's entry off leaves the other's
 * alone.
 */
#include "app/autostart.h"

#include "core/edition.h"
#include "core/fileio.h"
#include "core/guard.h"
#include "core/osflags.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMap>
#include <QUrl>
#include <QVariant>
#include <QXmlStreamReader>

#include <optional>
#include <stdexcept>

namespace velmora::app::autostart {

Q_LOGGING_CATEGORY(lcAutostart, "velmora.autostart")

namespace {

constexpr QLatin1String LABEL_BASE("com.djvelmora.autostart");

QString xml_escape(const QString &s) { return s.toHtmlEscaped(); }

// Apple's binary property-list form ("bplist00"): objects at offsets listed in a
// table that a 32-byte trailer locates. Only what an entry can hold is read: a top-level dictionary
// of strings, truth values and lists of strings.
class BinaryPlist {
public:
    explicit BinaryPlist(const QByteArray &bytes) : m_b(bytes) {}

    // Reads the trailer first, since it gives the widths and positions everything else is decoded
    // with. A damaged structure or a repeated key gives nothing at all rather than a partial
    // dictionary.
    std::optional<QMap<QString, QVariant>> top() {
        if (!m_b.startsWith("bplist00") || m_b.size() < 8 + 32)
            return std::nullopt;
        const qsizetype t = m_b.size() - 32;
        m_offset_size = uchar(m_b[t + 6]);
        m_ref_size = uchar(m_b[t + 7]);
        m_count = number(t + 8, 8);
        const quint64 root = number(t + 16, 8);
        m_table = number(t + 24, 8);
        // The order matters: the offset size is known to be nonzero before it divides, and the
        // table is known to start before the trailer before the subtraction. Dividing instead of
        // multiplying keeps a huge count from overflowing. In a 100-byte file the trailer starts
        // at 68; with the table at 60 and one-byte offsets, at most 8 objects pass.
        if (m_offset_size < 1 || m_offset_size > 8 || m_ref_size < 1 || m_ref_size > 8 || root >= m_count ||
            m_table > quint64(t) || m_count > (quint64(t) - m_table) / m_offset_size)
            return std::nullopt;
        const auto header = object_header(root);
        if (!header || header->first != 0xD)
            return std::nullopt;
        QMap<QString, QVariant> dict;
        const quint64 n = header->second.first;
        const qsizetype refs = header->second.second;
        // Each entry takes two references, one for the key and one for the value, and all of them
        // must end before the trailer.
        if (n > (quint64(m_b.size()) - 32 - quint64(refs)) / (2 * quint64(m_ref_size)))
            return std::nullopt;
        // The references list all keys first, then all values: with n = 2, key 0 pairs with
        // reference 2 and key 1 with reference 3.
        for (quint64 i = 0; i < n; ++i) {
            const std::optional<QVariant> key = value(ref(refs, i), false);
            const std::optional<QVariant> val = value(ref(refs, n + i), true);
            if (!key || !val || key->typeId() != QMetaType::QString || dict.contains(key->toString()))
                return std::nullopt;
            dict.insert(key->toString(), *val);
        }
        return dict;
    }

private:
    // Big-endian: the bytes 01 2C give 300. Nothing is checked here, so callers must first make
    // sure that at + size lies inside the buffer.
    quint64 number(qsizetype at, int size) const {
        quint64 v = 0;
        for (int i = 0; i < size; ++i)
            v = (v << 8) | uchar(m_b[at + i]);
        return v;
    }

    // Gives the object number stored at position index of a reference list. A failure is reported
    // as m_count, which object_header refuses like any other number past the last object, so
    // callers need no check of their own.
    quint64 ref(qsizetype at, quint64 index) const {
        const quint64 end = quint64(m_b.size()) - 32;
        if (quint64(at) > end || index > (end - quint64(at)) / quint64(m_ref_size))
            return m_count; // out of range: no object
        const quint64 pos = quint64(at) + index * quint64(m_ref_size);
        if (pos + quint64(m_ref_size) > end)
            return m_count; // out of range: no object
        return number(qsizetype(pos), m_ref_size);
    }

    // (type nibble, (length, position of the payload)) of object i.
    std::optional<std::pair<int, std::pair<quint64, qsizetype>>> object_header(quint64 i) const {
        if (i >= m_count)
            return std::nullopt;
        // Within the buffer because i is below m_count and top() has checked that the whole offset
        // table fits before the trailer.
        const quint64 at = number(qsizetype(m_table + i * m_offset_size), m_offset_size);
        const quint64 end = quint64(m_b.size()) - 32;
        if (at >= end)
            return std::nullopt;
        const uchar marker = uchar(m_b[qsizetype(at)]);
        const int type = marker >> 4;
        quint64 length = marker & 0xF;
        qsizetype payload = qsizetype(at) + 1;
        // Type 0 is left out because its low nibble selects a constant and is no length. For the
        // bytes 5F 10 14, the type is 5, the nibble F announces an integer, 10 says it is 1 << 0 =
        // 1 byte wide, and 14 gives the length 20; the payload then starts three bytes after the
        // marker.
        if (length == 0xF && type != 0) {
            // The length follows as an integer object.
            if (quint64(payload) >= end || (uchar(m_b[payload]) >> 4) != 0x1)
                return std::nullopt;
            const int size = 1 << (uchar(m_b[payload]) & 0xF);
            if (size > 8 || quint64(payload) + 1 + size > end)
                return std::nullopt;
            length = number(payload + 1, size);
            payload += 1 + size;
        }
        return std::pair(type, std::pair(length, payload));
    }

    // Strings and truth values; with in_dict, also lists of strings. Anything else is an invalid
    // QVariant (it never equals a wanted value).
    std::optional<QVariant> value(quint64 i, bool in_dict) const {
        const auto header = object_header(i);
        if (!header)
            return std::nullopt;
        const auto [type, rest] = *header;
        const auto [length, payload] = rest;
        const quint64 end = quint64(m_b.size()) - 32;
        switch (type) {
        case 0x0:
            if (length == 0x8 || length == 0x9)
                return QVariant(length == 0x9);
            return QVariant();
        case 0x5:
            // One byte for each character, so the length can be compared with the remaining bytes
            // directly.
            if (quint64(payload) > end || length > end - quint64(payload))
                return std::nullopt;
            return QVariant(QString::fromLatin1(m_b.mid(payload, qsizetype(length))));
        case 0x6: {
            // Here the length counts 16-bit units, hence the division by two.
            if (quint64(payload) > end || length > (end - quint64(payload)) / 2)
                return std::nullopt;
            QString s;
            for (quint64 k = 0; k < length; ++k)
                s.append(QChar(char16_t(number(payload + qsizetype(2 * k), 2))));
            return QVariant(s);
        }
        case 0xA: {
            // List items are read with in_dict false, so a list inside a list stops here. That
            // limits the recursion to one level, even for a list that refers to itself.
            if (!in_dict)
                return QVariant();
            if (quint64(payload) > end || length > (end - quint64(payload)) / quint64(m_ref_size))
                return std::nullopt;
            QStringList items;
            for (quint64 k = 0; k < length; ++k) {
                const std::optional<QVariant> item = value(ref(payload, k), false);
                if (!item)
                    return std::nullopt;
                // A list with a non-string item is well formed but can't match, so it becomes an
                // invalid value and the rest of the file is still read.
                if (item->typeId() != QMetaType::QString)
                    return QVariant();
                items << item->toString();
            }
            return QVariant(items);
        }
        default: return QVariant();
        }
    }

    // Borrowed, not copied: the byte array must outlive the reader.
    const QByteArray &m_b;
    int m_offset_size = 0, m_ref_size = 0;
    quint64 m_count = 0, m_table = 0;
};

// The top-level dictionary of a property list (XML or binary): strings, truth values and lists of strings;
// any other value is kept as an invalid QVariant so it never equals a wanted value. Nothing when
// the file is not a readable XML property list.
std::optional<QMap<QString, QVariant>> read_plist(const QByteArray &bytes) {
    if (bytes.startsWith("bplist00"))
        return BinaryPlist(bytes).top();
    QXmlStreamReader xml(bytes);
    QMap<QString, QVariant> dict;
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("plist"))
        return std::nullopt;
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("dict"))
        return std::nullopt;
    QString key;
    // Tells whether a key is waiting for its value. A value without a key ends the reading; of two
    // keys in a row, the later one counts.
    bool have_key = false;
    while (xml.readNextStartElement()) {
        const QString tag = xml.name().toString();
        if (tag == QLatin1String("key")) {
            key = xml.readElementText();
            have_key = true;
            continue;
        }
        if (!have_key)
            return std::nullopt;
        QVariant value;
        if (tag == QLatin1String("string")) {
            value = xml.readElementText();
        } else if (tag == QLatin1String("true") || tag == QLatin1String("false")) {
            value = tag == QLatin1String("true");
            // Moves past the closing tag, so that the next search for a start element goes on
            // among the dictionary's children. The string branches need no such step, because
            // readElementText already ends there.
            xml.skipCurrentElement();
        } else if (tag == QLatin1String("array")) {
            QStringList items;
            bool plain = true;
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("string")) {
                    items << xml.readElementText();
                } else {
                    // The remaining items are still consumed, so that the reader leaves the array
                    // at its end; the value itself stays invalid.
                    plain = false;
                    xml.skipCurrentElement();
                }
            }
            if (plain)
                value = items;
        } else {
            xml.skipCurrentElement();
        }
        if (dict.contains(key))
            return std::nullopt;
        dict.insert(key, value);
        have_key = false;
    }
    // The loop also ends on malformed XML, so without this check a file cut off in the middle
    // would pass as a shorter dictionary.
    if (xml.hasError())
        return std::nullopt;
    return dict;
}

// Exec= quoting of desktop entries: an argument with a reserved character is put in double quotes
// with ", `, $ and \ escaped; a literal % is doubled.
QString exec_line(const QStringList &command) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QStringList parts;
    for (QString arg : command) {
        arg.replace(QLatin1Char('%'), QLatin1String("%%"));
        // An empty argument has no reserved character but must still be quoted, or it would vanish
        // between the joining spaces.
        bool quote = arg.isEmpty();
        for (const QChar c : arg)
            quote = quote || reserved.contains(c);
        if (quote) {
            QString q;
            for (const QChar c : arg) {
                if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                    q += QLatin1Char('\\');
                q += c;
            }
            arg = QLatin1Char('"') + q + QLatin1Char('"');
        }
        parts << arg;
    }
    // The value itself is a desktop-entry string: its backslashes and line ends are escaped again.
    QString value = parts.join(QLatin1Char(' '));
    // Backslashes go first; in the other order the one in the new \n would be doubled. For the
    // argument a$b, the quoting above gives "a\$b" and this step makes it "a\\$b".
    value.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    value.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return value;
}

// Qt can tell the path only once the application object exists; before that, the link under /proc
// is used. Where there is no such link the result is empty, which command() takes as unknown.
QString own_executable() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

// Throws std::runtime_error when the file can't be removed or written, so it must be called under
// a catch, as apply does.
void apply_entry(bool enabled, const QStringList &cmd) {
    const QString path = entry_path();
    const QString program = cmd.value(0);
    // A program run from a mounted disk image or a translocated folder has a path that may be gone
    // at the next login. An entry that already exists is left as it is; turning autostart off is
    // not affected.
    if (enabled &&
        (program.startsWith(QLatin1String("/Volumes/")) || program.contains(QLatin1String("/AppTranslocation/")))) {
        qCInfo(lcAutostart, "autostart skipped (temporary path): %s", qUtf8Printable(program));
        return;
    }
    if (!enabled) {
        // exists() follows links and is false for a dangling one, so the link itself is tested
        // too; otherwise a broken link would stay behind.
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return;
        QFile file(path);
        if (!file.remove())
            throw std::runtime_error(
                QStringLiteral("cannot remove %1: %2").arg(path, file.errorString()).toStdString());
        qCInfo(lcAutostart, "autostart off");
        return;
    }
    const QByteArray wanted = core::is_mac ? plist_content(cmd) : desktop_content(cmd);
    QFile current(path);
    // A file that can't be opened, most often because there is none yet, goes straight on to the
    // write.
    if (current.open(QIODevice::ReadOnly)) {
        const QByteArray existing = current.readAll();
        current.close();
        bool same = existing == wanted;
        // An unreadable file gives no dictionary and so counts as different, and is replaced. The
        // order of keys plays no part, as both sides are sorted maps, but an extra key makes them
        // unequal.
        if (!same && core::is_mac) {
            // Equal content counts, however the file was laid out.
            const auto have = read_plist(existing);
            const auto want = read_plist(wanted);
            same = have && want && *have == *want;
        }
        if (same)
            return;
    }
    const core::fileio::WriteResult written = core::fileio::write_file(path, wanted);
    if (!written.ok())
        throw std::runtime_error(written.error.toStdString());
    qCInfo(lcAutostart, "autostart on: %s", qUtf8Printable(path));
}

} // namespace

QString NAME() { return core::edition::TESTER() ? QStringLiteral("DJ Velmora") : QStringLiteral("DJ Velmora (owner)"); }

// Despite the name, this label also forms the file name of the Linux entry. Changing it would
// leave entries under the old name in place, since apply_entry looks only at the current path.
QString MAC_LABEL() { return core::edition::TESTER() ? QString(LABEL_BASE) : LABEL_BASE + QLatin1String(".owner"); }

QStringList process_arguments() {
    QFile cmdline(QStringLiteral("/proc/self/cmdline"));
    if (cmdline.open(QIODevice::ReadOnly)) {
        QByteArray bytes = cmdline.readAll();
        // Each word ends in a zero byte, so without the chop the split would add an empty word at
        // the end. Only one is removed: a final empty argument is kept.
        if (bytes.endsWith('\0'))
            bytes.chop(1);
        QStringList words;
        for (const QByteArray &w : bytes.split('\0'))
            words << QFile::decodeName(w);
        return words;
    }
    return QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
}

bool started_by_login(const QStringList &arguments) {
    if (arguments.contains(FLAG.toString(), Qt::CaseSensitive))
        return true;
    // Backslashes become slashes so that a Windows path is cut correctly on every system. Without
    // a slash, lastIndexOf gives -1 and the cut starts at 0, so a bare name is compared whole; an
    // empty list gives an empty name and false.
    QString first = arguments.value(0);
    first.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString file = first.mid(first.lastIndexOf(QLatin1Char('/')) + 1);
    return file.toLower() == STORE_AUTOSTART_EXE.toString().toLower();
}

bool started_by_login() { return started_by_login(process_arguments()); }

QStringList command(const QString &arg0, const QString &own) {
    const QString launched = QDir::cleanPath(QDir::current().absoluteFilePath(arg0));
    const QString flag = FLAG.toString();
    // The path as launched comes first, so a start through a link is recorded as that link. The
    // .exe form covers a start without the extension. A bare name found through PATH usually
    // doesn't exist in the current folder, and then the program's own path is used. If nothing is
    // a file, the launched path is returned anyway, so the result always has two words.
    if (QFileInfo(launched).isFile())
        return {launched, flag};
    if (QFileInfo(launched + QStringLiteral(".exe")).isFile())
        return {launched + QStringLiteral(".exe"), flag};
    if (!own.isEmpty() && QFileInfo(own).isFile())
        return {own, flag};
    return {launched, flag};
}

QStringList command() { return command(process_arguments().value(0), own_executable()); }

QString entry_path() {
    if (core::is_mac)
        return QDir::homePath() + QStringLiteral("/Library/LaunchAgents/") + MAC_LABEL() + QStringLiteral(".plist");
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative value is ignored, as it would make the entry's place depend on the current
    // folder.
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/") + MAC_LABEL() + QStringLiteral(".desktop");
}

QByteArray plist_content(const QStringList &command) {
    QString out = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<dict>\n");
    out += QStringLiteral("\t<key>Label</key>\n\t<string>%1</string>\n").arg(xml_escape(MAC_LABEL()));
    out += QStringLiteral("\t<key>ProcessType</key>\n\t<string>Interactive</string>\n");
    out += QStringLiteral("\t<key>ProgramArguments</key>\n\t<array>\n");
    // One string element per word, so spaces need no quoting here, only XML escaping.
    for (const QString &arg : command)
        out += QStringLiteral("\t\t<string>%1</string>\n").arg(xml_escape(arg));
    out += QStringLiteral("\t</array>\n\t<key>RunAtLoad</key>\n\t<true/>\n</dict>\n</plist>\n");
    return out.toUtf8();
}

// Both placeholders are filled in a single arg() call, so percent signs in the command are not
// taken for placeholders.
QByteArray desktop_content(const QStringList &command) {
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%1\n"
                          "Exec=%2\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(NAME(), exec_line(command))
        .toUtf8();
}

void apply(bool enabled) {
    // Tested before command() is called, since that already reads the process's words and looks at
    // files.
    if (core::edition::STORE())
        return; // nothing read, written or logged
    apply(enabled, command());
}

void apply(bool enabled, const QStringList &command) {
    // Repeated here because this overload can be called directly.
    if (core::edition::STORE())
        return;
    if (core::is_win)
        return; // the Windows entry is not built
    try {
        apply_entry(enabled, command);
    } catch (...) {
        qCCritical(lcAutostart, "autostart %s\n%s", enabled ? "on" : "off",
                   qUtf8Printable(core::guard::describe(std::current_exception()).text()));
    }
}

void open_store_startup_settings() {
    try {
        // A refusal is turned into an exception so that it takes the same logging path as any
        // other failure.
        if (!QDesktopServices::openUrl(QUrl(QStringLiteral("ms-settings:startupapps"))))
            throw std::runtime_error("no program opens ms-settings:startupapps");
    } catch (...) {
        qCCritical(lcAutostart, "startupapps\n%s",
                   qUtf8Printable(core::guard::describe(std::current_exception()).text()));
    }
}

} // namespace velmora::app::autostart
