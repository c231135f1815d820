#pragma once
// The application's name and pictures: the assets folder, SVG artwork drawn into pixmaps, the
// gold "PRO" tag of the full edition's icons, the window and tray icons, and the illustrated
// guides opened in the default browser.
//
// Every operation runs on the GUI thread and may be called at any time after the application
// object exists. Nothing is cached: each icon call renders its SVG file again.
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <variant>

namespace velmora::kit {

inline const QString APP_NAME = QStringLiteral("DJ Velmora");
// The name inside a sentence a line may wrap: one piece (kit::whole), never "DJ" at the end of a
// line and "Velmora" at the start of the next.
QString NAME_IN_TEXT();
inline const QString TG_GUIDE = QStringLiteral("guide_tg_own_key.html");

// The icon sizes, in this order; every icon holds one square pixmap of each.
inline constexpr int ICON_SIZES[] = {16, 22, 24, 32, 44, 48, 64, 128, 256, 512};

// The folder that holds every picture and guide (the compiled-in resources, ":/assets").
QString ASSETS();
// Points ASSETS() at another folder; an empty text goes back to the compiled-in one. For tests.
void set_assets_dir(const QString &dir);

// ASSETS() joined with name; the disk is not consulted.
QString asset(const QString &name);

// The SVG file name drawn over a transparent pixmap of trunc(w*dpr) x trunc(h*dpr) device
// pixels whose device pixel ratio is dpr; h = 0 means h = w. A missing or broken file gives a
// transparent pixmap of that size.
QPixmap render(const QString &name, double w, double h = 0, double dpr = 1.0);

// Paints the edition tag into the bottom-right corner of pm and returns pm.
QPixmap &pro_badge(QPixmap &pm);

// Ten pixmaps of the SVG file, each with the tag in the full edition.
QIcon _icon(const QString &name);
QIcon tray_icon();
QIcon app_icon();

// Opens a guide of the assets folder in the default browser. A value that is not a text (a
// button's checked flag) means TG_GUIDE. False when the file is missing (logged) or nothing opened
// it; then the DJ is shown its address (kit::open_or_show).
using GuideArg = std::variant<QString, bool>;
bool open_guide(const GuideArg &name = TG_GUIDE);

// Gives the font families the artwork and the windows name ("Segoe UI", "Segoe UI Light")
// their stand-ins on systems without them, families that carry Hebrew letters, and these and the
// application's own font the colour emoji font for the emoji the windows show.
void install_font_fallbacks();

} // namespace velmora::kit
