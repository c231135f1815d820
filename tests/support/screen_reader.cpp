/*
 * Reads what a running program shows through the accessibility bus (AT-SPI over D-Bus), so that
 * tests can look for controls and wait for them. A ScreenReader asks the session bus for the
 * accessibility bus's address and connects there. root_of turns a process id into a bus name, walk
 * reads the tree below an object into a flat list of Seen, and the searches hold a Find against
 * that list, read anew for each try. Menus are reached through the focus events that FocusListener
 * stores. Without a connection m_bus stays empty and the queries answer with nothing.
 */
#include "screen_reader.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QTest>

#include <QObject>

#include <algorithm>
#include <atomic>

namespace velmora::test {

// Takes the focus events of the accessibility bus: the last object of each program that got it.
class FocusListener : public QObject {
    Q_OBJECT
public:
    QMap<QString, QString> focused; // bus name -> object path

public slots:
    void state_changed(const QDBusMessage &m) {
        // The first argument names the state and the second is 1 when it was gained, 0 when lost.
        // Losses are ignored, so an entry stays until the program's next focus gain or until
        // forget_focus(). The key is the sender's unique bus name, the same form root_of returns,
        // which is what lets menu() look it up.
        const QVariantList args = m.arguments();
        if (args.size() >= 2 && args[0].toString() == QLatin1String("focused") && args[1].toInt() == 1)
            focused.insert(m.service(), m.path());
    }
};

namespace {

// Milliseconds allowed for one call on the accessibility bus.
constexpr int CALL_MS = 8000;
// Tested before each level of a walk and not within one, so the level that crosses it is still
// read to its end.
constexpr int MAX_NODES = 4000;
const QString ACCESSIBLE = QStringLiteral("org.a11y.atspi.Accessible");
const QString ROOT = QStringLiteral("/org/a11y/atspi/accessible/root");

// AT-SPI's state numbers.
enum State : int { Checked = 4, Enabled = 8, Focused = 12, Showing = 25 };

// The state's number is its bit: Showing (25) is set when states holds 1 << 25.
bool has(quint64 states, State s) { return (states >> s) & 1U; }

QString connection_name(const char *kind) {
    // connectToBus hands back the existing connection when a name is already in use, so each
    // reader needs names of its own. The count is shared by both kinds: the first reader may get
    // velmora-session-1 and velmora-a11y-2.
    static std::atomic<int> n{0};
    return QStringLiteral("velmora-%1-%2").arg(QLatin1String(kind)).arg(++n);
}

QDBusMessage method(const QString &service, const QString &path, const QString &iface, const QString &name,
                    const QVariantList &args = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, iface, name);
    m.setArguments(args);
    return m;
}

// An error, a timeout or an empty reply gives a default argument, whose type is neither array nor
// structure; callers test currentType() and so end with their own empty result.
QDBusArgument argument_of(const QDBusMessage &reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusArgument>();
}

// The reply is an array of (bus name, object path) pairs. The name is kept with each path because
// a child can live in another connection than its parent.
std::vector<std::pair<QString, QString>> children_of(const QDBusMessage &reply) {
    std::vector<std::pair<QString, QString>> out;
    const QDBusArgument arg = argument_of(reply);
    if (arg.currentType() != QDBusArgument::ArrayType)
        return out;
    arg.beginArray();
    while (!arg.atEnd()) {
        QString service;
        QDBusObjectPath path;
        arg.beginStructure();
        arg >> service >> path;
        arg.endStructure();
        out.emplace_back(service, path.path());
    }
    arg.endArray();
    return out;
}

QRect rect_of(const QDBusMessage &reply) {
    const QDBusArgument arg = argument_of(reply);
    if (arg.currentType() != QDBusArgument::StructureType)
        return {};
    int x = 0, y = 0, w = 0, h = 0;
    arg.beginStructure();
    arg >> x >> y >> w >> h;
    arg.endStructure();
    return {x, y, w, h};
}

// The states come as 32-bit words, the low one first: state 25 is bit 25 of word 0, state 32 would
// be bit 0 of word 1. value() gives 0 for a word that is not there, and a failed reply gives no
// states at all, which walk() takes as not showing.
quint64 states_of(const QDBusMessage &reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return 0;
    QList<uint> words;
    const QVariant v = reply.arguments().first();
    // QtDBus leaves an array it has not turned into a list itself as a QDBusArgument, to be read
    // element by element.
    if (v.canConvert<QDBusArgument>()) {
        const QDBusArgument arg = v.value<QDBusArgument>();
        arg.beginArray();
        while (!arg.atEnd()) {
            uint w = 0;
            arg >> w;
            words << w;
        }
        arg.endArray();
    } else {
        words = v.value<QList<uint>>();
    }
    return quint64(words.value(0)) | (quint64(words.value(1)) << 32);
}

QString string_of(const QDBusMessage &reply) {
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
               ? reply.arguments().first().toString()
               : QString();
}

// The text a property's Get answered (a variant holding a string).
QString property_of(const QDBusMessage &reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const QVariant v = reply.arguments().first();
    return v.canConvert<QDBusVariant>() ? v.value<QDBusVariant>().variant().toString() : v.toString();
}

} // namespace

// ---- the session bus

SessionBus::SessionBus(const QProcessEnvironment &env) {
    m_daemon.set_environment(env);
    // With --nofork the daemon stays the process that was started, so m_daemon keeps hold of it;
    // --print-address=1 writes the address to the output that wait_line reads.
    if (!m_daemon.start(QStringLiteral("dbus-daemon"),
                        {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")}))
        return;
    if (const auto line = m_daemon.wait_line(QStringLiteral("unix:"), 10000))
        m_address = *line;
}

// ---- what is seen

bool Seen::showing() const { return has(states, Showing); }
bool Seen::checked() const { return has(states, Checked); }
bool Seen::enabled() const { return has(states, Enabled); }
bool Seen::focused() const { return has(states, Focused); }

// All the conditions that are set must hold; unset ones are passed over. `seen` must be the whole,
// unfiltered list that `s` came from, since s.window is an index into it: with s.window 3,
// window_part is looked for in seen[3].name.
bool Find::matches(const Seen &s, const std::vector<Seen> &seen) const {
    if (showing_only && !s.showing())
        return false;
    if (window_part &&
        (s.window < 0 || size_t(s.window) >= seen.size() || !seen[size_t(s.window)].name.contains(*window_part)))
        return false;
    if (role && s.role != *role)
        return false;
    if (name && s.name != *name)
        return false;
    if (name_part && !s.name.contains(*name_part))
        return false;
    if (description_part && !s.description.contains(*description_part))
        return false;
    return true;
}

// For failure messages. showing_only is not mentioned, and a Find without conditions gives an
// empty text.
QString Find::describe() const {
    QStringList parts;
    if (role)
        parts << QStringLiteral("role '%1'").arg(*role);
    if (name)
        parts << QStringLiteral("named '%1'").arg(*name);
    if (name_part)
        parts << QStringLiteral("name holding '%1'").arg(*name_part);
    if (description_part)
        parts << QStringLiteral("tip holding '%1'").arg(*description_part);
    if (window_part)
        parts << QStringLiteral("in the window '%1'").arg(*window_part);
    return parts.join(QStringLiteral(", "));
}

// ---- the reader

ScreenReader::ScreenReader(const QString &session_address) {
    m_session_name = connection_name("session");
    QDBusConnection session = QDBusConnection::connectToBus(session_address, m_session_name);
    if (!session.isConnected())
        return;
    const QDBusMessage reply = session.call(method(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                   QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
                                            QDBus::Block, 20000);
    // Each early return leaves m_bus empty, and that is what the other methods test before they
    // ask anything.
    const QString address = string_of(reply);
    if (address.isEmpty())
        return;
    m_bus_name = connection_name("a11y");
    QDBusConnection bus = QDBusConnection::connectToBus(address, m_bus_name);
    if (!bus.isConnected())
        return;
    m_bus = bus;
    // Programs send the focus changes only once a listener has asked the registry for them.
    m_focus = std::make_unique<FocusListener>();
    // The empty service and path match every sender and object. The slot is connected before the
    // registry is asked, so that no focus change falls between the two.
    m_bus->connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("StateChanged"),
                   m_focus.get(), SLOT(state_changed(QDBusMessage)));
    m_bus->call(method(QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
                       QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"),
                       {QStringLiteral("object:state-changed:focused"), QStringList(), QString()}),
                QDBus::Block, CALL_MS);
}

ScreenReader::~ScreenReader() {
    // A connection closes only when its last QDBusConnection handle is gone, so the reader's own
    // handle is dropped before the name is given up.
    m_bus.reset();
    if (!m_bus_name.isEmpty())
        QDBusConnection::disconnectFromBus(m_bus_name);
    QDBusConnection::disconnectFromBus(m_session_name);
}

std::optional<QString> ScreenReader::root_of(qint64 pid) {
    if (!m_bus)
        return std::nullopt;
    // Only a success is remembered, so a program that is not on the bus yet is looked for again at
    // the next call.
    if (pid == m_root_pid)
        return m_root_name;
    const QString dbus = QStringLiteral("org.freedesktop.DBus");
    const QDBusMessage names =
        m_bus->call(method(dbus, QStringLiteral("/org/freedesktop/DBus"), dbus, QStringLiteral("ListNames")),
                    QDBus::Block, CALL_MS);
    if (names.type() != QDBusMessage::ReplyMessage || names.arguments().isEmpty())
        return std::nullopt;
    for (const QString &name : names.arguments().first().toStringList()) {
        // Well-known names are skipped: their owners are in the list under their unique names
        // (":1.5") too.
        if (!name.startsWith(QLatin1Char(':')))
            continue;
        const QDBusMessage owner = m_bus->call(method(dbus, QStringLiteral("/org/freedesktop/DBus"), dbus,
                                                      QStringLiteral("GetConnectionUnixProcessID"), {name}),
                                               QDBus::Block, CALL_MS);
        // A connection may have left since the names were listed; its error reply just moves the
        // search on.
        if (owner.type() != QDBusMessage::ReplyMessage || owner.arguments().isEmpty() ||
            owner.arguments().first().toLongLong() != pid)
            continue;
        // The process id alone is not enough, as one process can hold several connections; the one
        // wanted has an application object at its root.
        const QDBusMessage role =
            m_bus->call(method(name, ROOT, ACCESSIBLE, QStringLiteral("GetRoleName")), QDBus::Block, CALL_MS);
        if (string_of(role) == QLatin1String("application")) {
            m_root_pid = pid;
            m_root_name = name;
            return name;
        }
    }
    return std::nullopt;
}

std::vector<Seen> ScreenReader::snapshot(qint64 pid) {
    const std::optional<QString> root = root_of(pid);
    return root ? walk(*root, ROOT, 0) : std::vector<Seen>();
}

// Goes through the tree level by level, not branch by branch, so the result holds all objects of
// one depth before those of the next, and find() meets the shallowest match first.
std::vector<Seen> ScreenReader::walk(const QString &service, const QString &path, int depth) {
    std::vector<Seen> out;
    if (!m_bus)
        return out;
    struct Node {
        QString service, path;
        int depth, window;
    };
    // The -1 is never passed on: the starting object becomes its own window below.
    std::vector<Node> level{{service, path, depth, -1}};
    const int top = depth;
    const QString props = QStringLiteral("org.freedesktop.DBus.Properties");
    const QString component = QStringLiteral("org.a11y.atspi.Component");
    while (!level.empty() && out.size() < MAX_NODES) {
        // Every question of a level goes out before the first answer is awaited.
        struct Asked {
            QDBusPendingCall name, description, role, state, extents, children;
        };
        std::vector<Asked> asked;
        asked.reserve(level.size());
        for (const Node &n : level)
            asked.push_back(
                // Each property on its own: Qt's bridge answers Get, and GetAll crashes it.
                {m_bus->asyncCall(
                     method(n.service, n.path, props, QStringLiteral("Get"), {ACCESSIBLE, QStringLiteral("Name")}),
                     CALL_MS),
                 m_bus->asyncCall(method(n.service, n.path, props, QStringLiteral("Get"),
                                         {ACCESSIBLE, QStringLiteral("Description")}),
                                  CALL_MS),
                 m_bus->asyncCall(method(n.service, n.path, ACCESSIBLE, QStringLiteral("GetRoleName")), CALL_MS),
                 m_bus->asyncCall(method(n.service, n.path, ACCESSIBLE, QStringLiteral("GetState")), CALL_MS),
                 m_bus->asyncCall(method(n.service, n.path, component, QStringLiteral("GetExtents"), {uint(0)}),
                                  CALL_MS),
                 m_bus->asyncCall(method(n.service, n.path, ACCESSIBLE, QStringLiteral("GetChildren")), CALL_MS)});
        std::vector<Node> next;
        for (size_t i = 0; i < level.size(); ++i) {
            Asked &a = asked[i];
            // The time limit of each call runs from its sending, so a program that does not answer
            // costs a level about one CALL_MS, not one for each question.
            for (QDBusPendingCall *c : {&a.name, &a.description, &a.role, &a.state, &a.extents, &a.children})
                c->waitForFinished();
            Seen s;
            s.service = level[i].service;
            s.path = level[i].path;
            s.depth = level[i].depth;
            s.name = property_of(a.name.reply());
            s.description = property_of(a.description.reply());
            s.role = string_of(a.role.reply());
            s.states = states_of(a.state.reply());
            s.rect = rect_of(a.extents.reply());
            // The starting object is kept whatever its state; anything below it that is not
            // showing is left out with its whole branch, as its children are not queued.
            if (s.depth > top && !s.showing())
                continue; // a hidden control hides what it holds
            const int index = int(out.size());
            // In a snapshot the application has depth 0 and its windows depth 1, and each of these
            // points at itself; deeper objects inherit the index. In a walk that starts at depth
            // 1, as menu() does, the starting object is the window of all the rest.
            s.window = s.depth == 1 || s.depth == top ? index : level[i].window;
            out.push_back(s);
            for (const auto &[service, path] : children_of(a.children.reply()))
                next.push_back({service, path, s.depth + 1, s.window});
        }
        level = std::move(next);
    }
    return out;
}

std::optional<Seen> ScreenReader::find(qint64 pid, const Find &what) {
    const std::vector<Seen> all = snapshot(pid);
    for (const Seen &s : all)
        if (what.matches(s, all))
            return s;
    return std::nullopt;
}

std::vector<Seen> ScreenReader::find_all(qint64 pid, const Find &what) {
    std::vector<Seen> out;
    const std::vector<Seen> all = snapshot(pid);
    for (const Seen &s : all)
        if (what.matches(s, all))
            out.push_back(s);
    return out;
}

// The limit is looked at between tries, so a slow snapshot can overrun it. After a timeout `found`
// is the empty result of the last try.
std::optional<Seen> ScreenReader::wait_for(qint64 pid, const Find &what, int ms) {
    std::optional<Seen> found;
    (void)QTest::qWaitFor(
        [&] {
            found = find(pid, what);
            return found.has_value();
        },
        ms);
    return found;
}

// A program that is no longer on the bus counts as gone too, since its snapshot is empty.
bool ScreenReader::wait_gone(qint64 pid, const Find &what, int ms) {
    return QTest::qWaitFor([&] { return !find(pid, what); }, ms);
}

// To be called before a menu is opened, so that menu() cannot answer from an earlier focus event.
void ScreenReader::forget_focus() {
    if (m_focus)
        m_focus->focused.clear();
}

// Starts from the item that last got the focus and walks down from its parent. The first entry is
// the menu itself, the others what it holds.
std::vector<Seen> ScreenReader::menu(qint64 pid) {
    const std::optional<QString> root = root_of(pid);
    // root_of gives nothing without a connection, so m_bus is set from here on.
    if (!root || !m_focus || !m_focus->focused.contains(*root))
        return {};
    const QString item = m_focus->focused.value(*root);
    const QDBusMessage parent = m_bus->call(method(*root, item, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                   QStringLiteral("Get"), {ACCESSIBLE, QStringLiteral("Parent")}),
                                            QDBus::Block, CALL_MS);
    if (parent.type() != QDBusMessage::ReplyMessage || parent.arguments().isEmpty())
        return {};
    // The Parent property is a variant around a (bus name, object path) pair, so it is unwrapped
    // before it is read as a structure.
    const QDBusArgument arg = parent.arguments().first().value<QDBusVariant>().variant().value<QDBusArgument>();
    QString service;
    QDBusObjectPath path;
    arg.beginStructure();
    arg >> service >> path;
    arg.endStructure();
    // The focused item must turn up in the walk: once its menu has closed it no longer shows,
    // walk() leaves it out, and the old focus event yields no menu.
    std::vector<Seen> items = walk(service, path.path(), 1);
    if (items.empty() || !items.front().role.contains(QLatin1String("menu")) ||
        !std::any_of(items.begin(), items.end(), [&](const Seen &s) { return s.path == item; }))
        return {};
    return items;
}

// qWaitFor runs the event loop between tries, and only there do the focus signals reach
// FocusListener; a plain loop over menu() would not see them.
std::vector<Seen> ScreenReader::wait_for_menu(qint64 pid, int ms) {
    std::vector<Seen> items;
    (void)QTest::qWaitFor(
        [&] {
            items = menu(pid);
            return !items.empty();
        },
        ms);
    return items;
}

QString ScreenReader::text_of(const Seen &field) {
    if (!m_bus)
        return {};
    // Asks the program now, not the snapshot `field` came from. The range 0 to -1 is the whole
    // text. A field without the Text interface gives an empty string, as an empty field does.
    const QDBusMessage reply = m_bus->call(
        method(field.service, field.path, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"), {0, -1}),
        QDBus::Block, CALL_MS);
    return string_of(reply);
}

QString ScreenReader::windows_text(qint64 pid, int max_lines) {
    QStringList lines;
    for (const Seen &s : snapshot(pid)) {
        // The application itself is left out; windows are listed even without a name, deeper
        // objects only with one.
        if (s.depth == 0 || (s.depth > 1 && s.name.isEmpty()))
            continue;
        // The mark comes on top of the limit: with max_lines 20 a longer list ends as 21 lines.
        if (lines.size() == max_lines) {
            lines << QStringLiteral("…");
            break;
        }
        // Two spaces for each level below the window: depth 1 gets none, depth 3 gets four. Lines
        // keep the snapshot's order, so all windows come first and the indent tells the depth, not
        // the parent.
        lines << QString(2 * (s.depth - 1), QLatin1Char(' ')) + QStringLiteral("%1 '%2' at %3,%4 %5x%6")
                                                                    .arg(s.role, s.name)
                                                                    .arg(s.rect.x())
                                                                    .arg(s.rect.y())
                                                                    .arg(s.rect.width())
                                                                    .arg(s.rect.height());
    }
    return lines.isEmpty() ? QStringLiteral("(no window)") : lines.join(QLatin1Char('\n'));
}

} // namespace velmora::test

#include "screen_reader.moc"
