#include "server/report.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace velmora::report {

namespace {

// A path start (drive root or slash), the longest stretch without quotes or line feeds, then a
// separator and a source file's name.
const QRegularExpression &source_file() {
    static const QRegularExpression re(
        QStringLiteral(R"((?:[A-Za-z]:\\|/)[^"'\n]*[\\/]([^\\/"'\n]+\.(?:cpp|h)))"));
    return re;
}

// Any other path under a drive root or a users', home or volumes folder, to the next quote or line feed.
const QRegularExpression &any_path() {
    static const QRegularExpression re(QStringLiteral(R"((?:[A-Za-z]:\\[^"'\n]*|/(?:Users|home|Volumes)/[^"'\n]*))"));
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
    std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return names;
}

} // namespace

QString scrub(const QString &text) {
    QString out = text;
    out.replace(source_file(), QStringLiteral("\\1"));
    out.replace(any_path(), QStringLiteral("<קובץ>"));
    for (const QString &name : user_names())
        out.replace(name, QStringLiteral("<user>"), Qt::CaseInsensitive);
    return out;
}

} // namespace velmora::report
