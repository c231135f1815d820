#pragma once
// Latin fragments inside right-to-left texts. A path, a size, a number with its unit or a key name
// set into a Hebrew line as it is takes its order from the letters around it: "Shift+←" comes out
// as "←+Shift", "1 MB" as "MB 1", "/home/dj" with its slash at the wrong end. Wrapped in a
// left-to-right isolate (U+2066 … U+2069) the fragment reads in its own order wherever it stands,
// and a line that starts with it still takes its direction from the Hebrew after it.
#include <QString>
#include <QStringList>

namespace velmora::kit {

inline constexpr char16_t LRI = 0x2066;
inline constexpr char16_t FSI = 0x2068;
inline constexpr char16_t PDI = 0x2069;

// The fragment inside a left-to-right isolate; an empty text stays empty, and a fragment that is
// already one isolate is returned as it is.
QString ltr(const QString &fragment);

// A short left-to-right piece that a wrapping line must not break (a bracket of key names, a list
// of programs, the program's name): ltr() with every space made a no-break space. Broken over two
// lines inside a right-to-left paragraph, each part is laid out on its own line, so
// "(Ctrl / Alt / Shift / Super)" showed a slash beside the bracket on the wrong side and
// "DJ Velmora" read "Velmora" a line below "DJ".
QString whole(const QString &fragment);

// A name among other words (a song's name before its badge and day, a folder's name in a path),
// isolated in its own direction (that of its first letter, U+2068 … U+2069): a Latin name in a
// right-to-left line takes no sign or word after it into its run ("Blue Harbor 🆕" read as one
// left-to-right piece put the badge before the name), nor a Hebrew one in a left-to-right line.
QString own_direction(const QString &name);

// Steps the DJ takes one after another (menus, buttons), joined by " ← " so that, inside a
// right-to-left line, they read in the order they are taken with each arrow pointing at the next
// step. One isolate around all of them would draw them left to right, the arrows pointing back at
// the first step; each step gets an isolate of its own instead. Right-to-left marks at both ends
// keep the arrows in the line's direction where Latin words stand beside the steps ("…, Short
// name: velmora, Platform: Desktop ← Create application", with a numbered line after it, drew
// the arrows left to right again). A step may hold markup.
QString steps(const QStringList &steps);

// A path as a window shows it: drawn left to right from its root, whatever its folders are called
// and wherever it stands. One isolate is not enough there: inside it a right-to-left folder name
// takes the digits after it ("כפילויות לבדיקה/2026-12-18 12-34-38" comes out with the date to its
// left). Each name between the slashes is isolated in its own direction (a Hebrew name right to
// left, a date left to right) and the whole path left to right. For copying, unmarked() gives the
// path back.
QString path_text(const QString &path);

// The text without the invisible direction marks that ltr(), steps() and path_text() add.
QString unmarked(QString text);

} // namespace velmora::kit
