/*
 * Resolves asset names to paths and turns SVG files into icons and guides into pages a browser can
 * open. All lookups go through asset(), so the folder set by set_assets_dir() applies to pictures
 * and guides alike from the next call on. Icons pass from render() through pro_badge() in the full
 * edition, once for each size. A guide goes from asset() through guide_on_disk() to
 * open_or_show(). The shared state is the folder override and Qt's own table of font
 * substitutions, which install_font_fallbacks() fills under a lock.
 */
#include "kit/brand.h"
#include "kit/bidi.h"

#include "kit/address.h"

#include "kit/editionflags.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QLoggingCategory>
#include <QMutex>
#include <QPainter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QUrl>

#include <algorithm>
#include <cmath>

// Resource initialisers live outside any namespace.
static void init_asset_resources() { Q_INIT_RESOURCE(assets); }

Q_LOGGING_CATEGORY(lcBrand, "velmora.brand")

namespace velmora::kit {

QString NAME_IN_TEXT() { return whole(APP_NAME); }

namespace {

// Returned by reference, so set_assets_dir() writes the same string that ASSETS() reads. Being
// local to the function, it is built on first use, whatever the order in which other globals
// start.
QString &assets_override() {
    static QString dir;
    return dir;
}

QString resource_assets() {
    // The comma expression runs the resource initialiser once, on the first call, and before any
    // ":/assets" path is handed out.
    static const bool once = (init_asset_resources(), true);
    Q_UNUSED(once);
    return QStringLiteral(":/assets");
}

// A guide inside the compiled-in resources is copied to a real file the browser can open.
QString guide_on_disk(const QString &path) {
    // A leading colon marks a Qt resource path, which only Qt can read. A path from an override
    // folder on disk is used as it is.
    if (!path.startsWith(QLatin1Char(':')))
        return path;
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = in.readAll();
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/guides");
    if (!QDir().mkpath(dir))
        return {};
    const QString out = dir + QLatin1Char('/') + QFileInfo(path).fileName();
    // A copy with the same bytes is reused without writing; a differing one, such as a guide from
    // another build, is replaced.
    QFile existing(out);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes)
        return out;
    // Closed before the save, since some systems refuse to replace a file that is still open.
    existing.close();
    // QSaveFile writes to a temporary file and puts it in place only on commit(), so a failed
    // write leaves the earlier copy untouched.
    QSaveFile save(out);
    if (!save.open(QIODevice::WriteOnly) || save.write(bytes) != bytes.size() || !save.commit())
        return {};
    return out;
}

} // namespace

QString ASSETS() {
    const QString &o = assets_override();
    return o.isEmpty() ? resource_assets() : o;
}

void set_assets_dir(const QString &dir) { assets_override() = dir; }

QString asset(const QString &name) {
    const QString base = ASSETS();
    return base.endsWith(QLatin1Char('/')) ? base + name : base + QLatin1Char('/') + name;
}

QPixmap render(const QString &name, double w, double h, double dpr) {
    if (h == 0)
        h = w;
    QPixmap pm(int(std::trunc(w * dpr)), int(std::trunc(h * dpr)));
    pm.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished before the pixmap is changed
        // below. The pixel ratio is still 1 here, so the target rectangle is in device pixels: w =
        // 32 at dpr 2 draws across 64.
        QPainter p(&pm);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        QSvgRenderer svg(asset(name));
        if (svg.isValid())
            svg.render(&p, QRectF(0, 0, pm.width(), pm.height()));
    }
    pm.setDevicePixelRatio(dpr);
    return pm;
}

QPixmap &pro_badge(QPixmap &pm) {
    install_font_fallbacks();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The side in logical units, which are what the painter uses on a pixmap with a pixel ratio.
    // At s = 100 the tag is 62 by 32, with its corner at (38, 68).
    const double s = pm.width() / pm.devicePixelRatio();
    const double w = 0.62 * s, h = 0.32 * s;
    const QRectF r(s - w, s - h, w, h);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(QStringLiteral("#FFE9A8")));
    g.setColorAt(0.45, QColor(QStringLiteral("#E8B84A")));
    g.setColorAt(1, QColor(QStringLiteral("#B8892A")));
    p.setPen(QPen(QColor(QStringLiteral("#121110")), std::max(1.0, 0.03 * s)));
    p.setBrush(g);
    p.drawRoundedRect(r, 0.3 * h, 0.3 * h);
    QFont f(QStringLiteral("Segoe UI"));
    f.setBold(true);
    // The floor of 5 matters for small icons: at s = 16, h is 5.12 and 0.72 * h truncates to 3. At
    // s = 64 it gives 14.
    f.setPixelSize(std::max(5, int(0.72 * h)));
    p.setFont(f);
    p.setPen(QColor(QStringLiteral("#14110A")));
    p.drawText(r, Qt::AlignCenter, QStringLiteral("PRO"));
    return pm;
}

QIcon _icon(const QString &name) {
    const bool full = edition_full();
    QIcon icon;
    for (int s : ICON_SIZES) {
        QPixmap pm = render(name, s, s, 1.0);
        // pro_badge() paints into pm itself and returns a reference to it, so both branches add
        // the same pixmap.
        icon.addPixmap(full ? pro_badge(pm) : pm);
    }
    return icon;
}

QIcon tray_icon() { return _icon(QStringLiteral("tray.svg")); }
QIcon app_icon() { return _icon(QStringLiteral("logo.svg")); }

bool open_guide(const GuideArg &name) {
    // Null when the variant holds a bool; either value of the bool then leads to TG_GUIDE.
    const QString *text = std::get_if<QString>(&name);
    const QString path = asset(text ? *text : TG_GUIDE);
    if (!QFileInfo::exists(path)) {
        qCCritical(lcBrand, "guide missing: %s", qUtf8Printable(path));
        return false;
    }
    const QString local = guide_on_disk(path);
    if (local.isEmpty())
        return false;
    return open_or_show(QUrl::fromLocalFile(local));
}

void install_font_fallbacks() {
    static QMutex mutex;
    // Keeps the check for an existing list and the insertion together when calls overlap.
    QMutexLocker lock(&mutex);
    // Emoji come in colour from the colour emoji font: without it in the list, fontconfig's choice
    // for a sign such as 🟢 or 🎛 is a black-and-white symbol font.
    const QString emoji = QStringLiteral("Noto Color Emoji");
    const QStringList sans = {QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans Hebrew"),
                              QStringLiteral("DejaVu Sans"), emoji};
    // A list that is already there is left alone, so the repeated calls from pro_badge() add
    // nothing.
    if (QFont::substitutes(QStringLiteral("Segoe UI")).isEmpty())
        QFont::insertSubstitutions(QStringLiteral("Segoe UI"), sans);
    if (QFont::substitutes(QStringLiteral("Segoe UI Light")).isEmpty())
        QFont::insertSubstitutions(QStringLiteral("Segoe UI Light"),
                                   QStringList{QStringLiteral("Noto Sans Light")} + sans);
    // Windows in the application's own font: a family the system has gets the emoji font behind
    // it; a name it lacks ("Sans Serif") takes the whole list, or the emoji font would stand in for
    // it first and give every space its width.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // Read anew on each call, so if the application's font changes, the next call covers the
        // new family. Without a QGuiApplication this step is skipped and a later call can still do
        // it.
        const QString family = QGuiApplication::font().family();
        if (!QFont::substitutes(family).contains(emoji))
            QFont::insertSubstitutions(family, QFontDatabase::hasFamily(family) ? QStringList{emoji} : sans);
    }
}

} // namespace velmora::kit
