#include "server/report.h"

#include "core/edition.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <sys/utsname.h>

namespace velmora::server::report {

namespace {

// A path start (drive root or slash), the longest stretch without quotes or line feeds, then a
// separator and a source file's name.
const QRegularExpression &source_file() {
    static const QRegularExpression re(QStringLiteral(R"((?:[A-Za-z]:\\|/)[^"'\n]*[\\/]([^\\/"'\n]+\.(?:cpp|h)))"));
    return re;
}

// Any other path under a drive root or a users', home or volumes folder, to the next quote or line feed.
const QRegularExpression &any_path() {
    static const QRegularExpression re(QStringLiteral(R"((?:[A-Za-z]:\\[^"'\n]*|/(?:Users|home|Volumes)/[^"'\n]*))"));
    return re;
}

// A web address's query, which may carry keys: the address keeps its path.
const QRegularExpression &url_query() {
    // The program's white space, spelled out.
    static const QString ws = QStringLiteral(
        R"(\x{09}-\x{0D}\x{1C}-\x{1F}\x{20}\x{85}\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000})");
    static const QRegularExpression re(QStringLiteral(R"(((?:https?|wss?)://[^%1"'?#]*)\?[^%1"'#]*)").arg(ws));
    return re;
}

// A bot token or a Telegram application key pair: a number, a colon and a long secret.
const QRegularExpression &token() {
    static const QRegularExpression re(QStringLiteral(R"((?<![0-9])[0-9]{5,12}:[A-Za-z0-9_-]{30,})"));
    return re;
}

QStringList user_names() {
    QStringList names;
    const QString home = QDir::cleanPath(QDir::homePath());
    for (const QString &candidate : {qEnvironmentVariable("USERNAME"), qEnvironmentVariable("USER"),
                                     home == QLatin1String("/") ? QString() : QFileInfo(home).fileName()}) {
        if (candidate.toUcs4().size() < 3 || names.contains(candidate))
            continue;
        names << candidate;
    }
    // A longer name first, so that a short form inside it does not cut it apart.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return names;
}

} // namespace

QString scrub(const QString &text) {
    QString out = text;
    out.replace(url_query(), QStringLiteral("\\1?…"));
    out.replace(token(), QStringLiteral("<token>"));
    out.replace(source_file(), QStringLiteral("\\1"));
    out.replace(any_path(), QStringLiteral("<קובץ>"));
    for (const QString &name : user_names())
        out.replace(name, QStringLiteral("<user>"), Qt::CaseInsensitive);
    return out;
}

QString first_code_points(const QString &text, int n) {
    qsizetype i = 0;
    for (int count = 0; i < text.size() && count < n; ++count)
        i += (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
    return text.left(i);
}

QString last_code_points(const QString &text, int n) {
    qsizetype i = text.size();
    for (int count = 0; i > 0 && count < n; ++count)
        i -= (text[i - 1].isLowSurrogate() && i >= 2 && text[i - 2].isHighSurrogate()) ? 2 : 1;
    return text.mid(i);
}

QString system_text() {
    struct utsname u {};
    if (::uname(&u) != 0)
        return QStringLiteral("unknown");
    return QString::fromLocal8Bit(u.sysname) + QLatin1Char(' ') + QString::fromLocal8Bit(u.release) +
           QStringLiteral(" (") + QString::fromLocal8Bit(u.machine) + QLatin1Char(')');
}

const QString &VERSION() {
    static const QString version = core::edition::build().store_app_version.value_or(QStringLiteral("0.9.26"));
    return version;
}

} // namespace velmora::server::report
