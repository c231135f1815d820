/*
 * Wraps text in invisible Unicode direction marks, working on strings alone and keeping no state.
 * whole() and steps() build on ltr(), path_text() nests own_direction() isolates inside one of its
 * own, and unmarked() strips the marks again.
 */
#include "kit/bidi.h"

namespace velmora::kit {

QString ltr(const QString &fragment) {
    // Two isolates side by side also start with LRI and end with PDI; the count tells them from
    // one.
    if (fragment.isEmpty() ||
        (fragment.startsWith(QChar(LRI)) && fragment.endsWith(QChar(PDI)) && fragment.count(QChar(LRI)) == 1))
        return fragment;
    return QChar(LRI) + fragment + QChar(PDI);
}

QString whole(const QString &fragment) { return ltr(QString(fragment).replace(u' ', QChar::Nbsp)); }

QString own_direction(const QString &name) { return name.isEmpty() ? name : QChar(FSI) + name + QChar(PDI); }

QString steps(const QStringList &steps) {
    QStringList isolated;
    for (const QString &s : steps)
        isolated << ltr(s);
    const QChar rlm(0x200F);
    return rlm + isolated.join(QStringLiteral(" ← ")) + rlm;
}

QString path_text(const QString &path) {
    if (path.isEmpty())
        return path;
    QString out{QChar(LRI)};
    const QStringList names = path.split(u'/');
    for (qsizetype i = 0; i < names.size(); ++i) {
        // "/home" splits into "" and "home": the empty name adds nothing, so the slash still
        // leads.
        if (i > 0)
            out += u'/';
        out += own_direction(names[i]);
    }
    return out + QChar(PDI);
}

QString unmarked(QString text) {
    text.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x2066 && u <= 0x2069) || (u >= 0x202A && u <= 0x202E) || u == 0x200E || u == 0x200F;
    });
    return text;
}

} // namespace velmora::kit
