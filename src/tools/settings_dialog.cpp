// The settings window's frame: the page class, the navigation column and the page table, the
// binding of actions and switches, the version line and the window's opening.
#include "tools/settings_dialog.h"

#include "kit/bidi.h"
#include "kit/address.h"
#include "core/edition.h"
#include "core/guard.h"
#include "core/settings.h"
#include "library/places.h"
#include "server/report.h"
#include "kit/brand.h"
#include "kit/question.h"
#include "kit/editionflags.h"

#include <QApplication>
#include <QFile>
#include <QDir>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QListView>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTimer>
#include <QTreeView>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLoggingCategory>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

Q_LOGGING_CATEGORY(lcSettingsDialog, "velmora.settings_dialog")

namespace velmora::tools::settings_dialog {

Edition Edition::current() { return {kit::edition_tester(), core::edition::TELEGRAM(), core::edition::STORE()}; }

bool truth(const core::jsonvalue::Value &v) {
    using T = core::jsonvalue::Value::Type;
    switch (v.type()) {
    case T::Null: return false;
    case T::Bool: return v.to_bool();
    case T::Int: return v.to_int() != 0;
    case T::Double: return v.to_double() != 0.0;
    case T::String: return !v.to_string().isEmpty();
    case T::Array: return !v.array()->empty();
    case T::Object: return !v.object()->empty();
    }
    return false;
}

bool is_rekordbox_xml(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return f.read(600).contains("<DJ_PLAYLISTS");
}

// ---- the page ---------------------------------------------------------------------------------

Page::Page(const QString &title, const QString &subtitle) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto *inner = new QWidget;
    inner->setObjectName(QStringLiteral("page"));
    lay = new QVBoxLayout(inner);
    lay->setContentsMargins(26, 22, 26, 22);
    lay->setSpacing(10);
    auto *head = new QLabel(QChar(0x200F) + title);
    head->setObjectName(QStringLiteral("title"));
    lay->addWidget(head);
    auto *sub = new QLabel(QChar(0x200F) + subtitle);
    sub->setObjectName(QStringLiteral("subtitle"));
    sub->setWordWrap(true);
    lay->addWidget(sub);
    lay->addSpacing(8);
    setWidget(inner);
}

void Page::add_widget(QWidget *w) { lay->addWidget(w); }

void Page::finish() { lay->addStretch(1); }

void Page::refresh() {
    for (const auto &r : refreshers)
        r();
}

// ---- the window -------------------------------------------------------------------------------

namespace {
// Where a picker opens: at the current value when it is there, else in its folder, else in the
// home folder (Qt's own choice would be the working folder, often the root).
QString picker_start(const QString &current) {
    if (!current.isEmpty()) {
        const QFileInfo fi(current);
        if (fi.exists())
            return fi.absoluteFilePath();
        if (fi.absoluteDir().exists())
            return fi.absolutePath();
    }
    return QDir::homePath();
}

// Paints Qt's "look in" box left to right: its own painting, and the style sheet's, take the
// application's direction whatever the box's, so "/home/dj" came out as "home/dj/".
class LeftToRightBox : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override {
        auto *box = qobject_cast<QComboBox *>(watched);
        if (!box || event->type() != QEvent::Paint)
            return false;
        QStylePainter painter(box);
        painter.setLayoutDirection(Qt::LeftToRight);
        QStyleOptionComboBox opt;
        opt.initFrom(box);
        opt.direction = Qt::LeftToRight;
        opt.subControls = QStyle::SC_All;
        opt.currentIcon = box->itemIcon(box->currentIndex());
        opt.iconSize = box->iconSize();
        const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box);
        opt.currentText =
            opt.fontMetrics.elidedText(box->currentText(), Qt::ElideMiddle, field.width() - opt.iconSize.width() - 4);
        painter.drawComplexControl(QStyle::CC_ComboBox, opt);
        painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
        return true;
    }
};

// The picker's date column in the window's language, and short enough for its column: Qt writes
// it in the system's form (an English month and the seconds where no locale is set), which the
// column cut short and the right-to-left row scrambled ("Dec …0:11:23 28").
class PickerDates : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex &index, int role) const override {
        if (index.column() == DATE_COLUMN && role == Qt::DisplayRole)
            if (const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel()))
                return QLocale(QLocale::Hebrew, QLocale::Israel)
                    .toString(files->lastModified(mapToSource(index)), QLocale::ShortFormat);
        return QIdentityProxyModel::data(index, role);
    }
    static constexpr int DATE_COLUMN = 3; // QFileSystemModel's: name, size, kind, date
    static constexpr int MARGIN = 16;     // the cell's own padding on both sides, and a little air

    // The width of the widest date this column writes: the short form with every figure the
    // font's widest, on a two-digit day, month and hour.
    static int widest_date(const QFontMetrics &metrics) {
        QChar widest = u'0';
        for (char16_t d = u'0'; d <= u'9'; ++d)
            if (metrics.horizontalAdvance(QChar(d)) > metrics.horizontalAdvance(widest))
                widest = QChar(d);
        QString sample = QLocale(QLocale::Hebrew, QLocale::Israel)
                             .toString(QDateTime(QDate(2028, 12, 28), QTime(23, 58)), QLocale::ShortFormat);
        for (QChar &c : sample)
            if (c.isDigit())
                c = widest;
        return metrics.horizontalAdvance(sample);
    }
};

// A file or folder picker. Qt's own picker (where the desktop offers none) takes the direction of
// the application, right to left with Qt's Hebrew texts: its "look in" box and name line would
// show "/home/dj" as "home/dj/", so they read left to right; its side panel is made wide enough
// for the names of its places. Qt makes the picker's widgets as it shows it.
QString pick(QWidget *parent, const QString &caption, const QString &start, QFileDialog::FileMode mode,
             const QString &filter = {}) {
    QFileDialog picker(parent, caption, picker_start(start), filter);
    picker.setFileMode(mode);
    picker.setProxyModel(new PickerDates(&picker));
    if (mode == QFileDialog::Directory)
        picker.setOption(QFileDialog::ShowDirsOnly);
    QTimer::singleShot(0, &picker, [&picker] {
        for (const char *name : {"lookInCombo", "fileNameEdit"})
            if (auto *w = picker.findChild<QWidget *>(QString::fromLatin1(name)))
                w->setLayoutDirection(Qt::LeftToRight);
        if (auto *look_in = picker.findChild<QComboBox *>(QStringLiteral("lookInCombo")))
            look_in->installEventFilter(new LeftToRightBox(&picker));
        if (auto *side = picker.findChild<QListView *>(QStringLiteral("sidebar")))
            side->setMinimumWidth(side->sizeHintForColumn(0) + 2 * side->frameWidth() + 8);
        // Qt sizes the date column for "10/29/81 02:02PM" in the picker's font, narrower than our
        // dates: "28.12.2026 23:29" lost its last figures at any two-digit hour.
        if (auto *details = picker.findChild<QTreeView *>(QStringLiteral("treeView"))) {
            QHeaderView *header = details->header();
            const int need = PickerDates::widest_date(details->fontMetrics()) + PickerDates::MARGIN;
            if (header->sectionSize(PickerDates::DATE_COLUMN) < need)
                header->resizeSection(PickerDates::DATE_COLUMN, need);
        }
    });
    if (kit::run_modal(picker) != QDialog::Accepted)
        return {};
    return picker.selectedFiles().value(0);
}
} // namespace

SettingsDialog::SettingsDialog(core::settings::Settings &settings_, Hooks hooks, int start_page, Edition edition_)
    : settings(settings_), h(std::move(hooks)), edition(edition_) {
    pick_folder = [](QWidget *parent, const QString &caption, const QString &start) {
        return pick(parent, caption, start, QFileDialog::Directory);
    };
    pick_file = [](QWidget *parent, const QString &caption, const QString &start, const QString &filter) {
        return pick(parent, caption, start, QFileDialog::ExistingFile, filter);
    };
    open_folder = [this](const QString &folder) { return kit::open_or_show(QUrl::fromLocalFile(folder), this); };
    choose_hotkey = [](const tools::hotkey_dialog::Hooks &keys, QWidget *parent) {
        return tools::hotkey_dialog::choose(keys, parent);
    };

    kit::rtl_window(this, kit::title(QStringLiteral("הגדרות")));
    setStyleSheet(STYLE());
    resize(860, 620);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *column = new QWidget;
    column->setFixedWidth(230);
    column->setStyleSheet(QStringLiteral("background: #0E0D0C;"));
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(0, 18, 0, 12);
    auto *brand_row = new QHBoxLayout;
    brand_row->setContentsMargins(18, 0, 18, 8);
    auto *logo = new QLabel;
    logo->setPixmap(kit::app_icon().pixmap(38, 38));
    brand_row->addWidget(logo);
    auto *name = new QLabel(kit::APP_NAME);
    name->setObjectName(QStringLiteral("brand"));
    brand_row->addWidget(name, 1);
    col->addLayout(brand_row);
    nav = new QListWidget;
    col->addWidget(nav, 1);
    auto *version = new QLabel(_version_text());
    version->setObjectName(QStringLiteral("version"));
    version->setAlignment(Qt::AlignCenter);
    col->addWidget(version);
    row->addWidget(column);
    stack = new QStackedWidget;
    row->addWidget(stack, 1);

    for (const Entry &e : _page_list()) {
        Page *page = (this->*e.build)();
        page->finish();
        pages.push_back(page);
        page_names.push_back(e.name);
        stack->addWidget(page);
        nav->addItem(e.icon + QStringLiteral("   ") + e.name);
    }
    connect(nav, &QListWidget::currentRowChanged, this, core::guard::wrap([this](int i) { _show(i); }));
    nav->setCurrentRow(std::min(std::max(start_page, 0), int(pages.size()) - 1));
}

SettingsDialog::~SettingsDialog() = default;

std::vector<SettingsDialog::Entry> SettingsDialog::_page_list() const {
    std::vector<Entry> list;
    list.push_back({QStringLiteral("🎛"), QStringLiteral("דקים וטעינה"), &SettingsDialog::_decks});
    list.push_back({QStringLiteral("🎵"), QStringLiteral("השיר עכשיו"), &SettingsDialog::_now});
    if (edition.telegram && h.telegram)
        list.push_back({QStringLiteral("✈"), QStringLiteral("טלגרם"), &SettingsDialog::_telegram});
    list.push_back({QStringLiteral("א"), QStringLiteral("עברית"), &SettingsDialog::_hebrew});
    list.push_back({QStringLiteral("📚"), QStringLiteral("ספרייה וכפולים"), &SettingsDialog::_library});
    if (h.open_source)
        list.push_back({QStringLiteral("🔗"), QStringLiteral("יוטיוב וספוטיפיי"), &SettingsDialog::_sources});
    if (edition.tester)
        list.push_back({QStringLiteral("🔒"), QStringLiteral("פרטיות ודיווחים"), &SettingsDialog::_privacy});
    if (h.perf_panel)
        list.push_back({QStringLiteral("⚡"), QStringLiteral("ביצועי המחשב"), &SettingsDialog::_perf});
    list.push_back({QStringLiteral("ℹ"), QStringLiteral("כללי ועזרה"), &SettingsDialog::_general});
    return list;
}

QString SettingsDialog::_version_text() const {
    QString version;
    core::guard::call([&] { version = server::report::VERSION(); });
    QString line = QStringLiteral("גרסה ") + kit::ltr(version);
    if (!edition.tester)
        line += QStringLiteral(" · PRO");
    return line;
}

void SettingsDialog::_show(int i) {
    if (i < 0 || i >= int(pages.size()))
        return;
    stack->setCurrentIndex(i);
    pages[std::size_t(i)]->refresh();
}

std::function<void()> SettingsDialog::_run(std::function<void()> fn, bool close) {
    return [this, fn = std::move(fn), close] {
        if (close)
            accept();
        fn();
        if (!close)
            if (auto *page = qobject_cast<Page *>(stack->currentWidget()))
                page->refresh();
    };
}

Toggle *SettingsDialog::_toggle(const QString &key, std::function<void(bool)> on_change) {
    auto *t = new Toggle(truth(settings.get(key)));
    connect(t, &Toggle::toggled, t, core::guard::wrap([this, t, key, on_change = std::move(on_change)](bool v) {
                settings.set(key, v);
                if (on_change)
                    on_change(v);
                t->update();
            }));
    return t;
}

void open_settings(core::settings::Settings &settings, Hooks hooks, int page) {
    SettingsDialog window(settings, std::move(hooks), page);
    kit::run_modal(window);
}

} // namespace velmora::tools::settings_dialog
