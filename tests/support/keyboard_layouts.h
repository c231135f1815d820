#pragma once
// Puts the X display's keyboard layouts in place for a scope (setxkbmap) and goes back to "us".
#include <QProcess>
#include <QString>
#include <QStringList>

namespace velmora::test {

class KeyboardLayouts {
public:
    explicit KeyboardLayouts(const QString &layouts) : ok(set(layouts)) {}
    ~KeyboardLayouts() { set(QStringLiteral("us")); }
    KeyboardLayouts(const KeyboardLayouts &) = delete;
    KeyboardLayouts &operator=(const KeyboardLayouts &) = delete;

    const bool ok;

private:
    static bool set(const QString &layouts) {
        return QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), layouts}) == 0;
    }
};

} // namespace velmora::test
