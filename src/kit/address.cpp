#include "kit/address.h"

#include "core/guard.h"
#include "kit/bidi.h"
#include "kit/question.h"
#include "kit/rtlbuttons.h"
#include "kit/settings_look.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QVBoxLayout>

#include <memory>

namespace velmora::kit {

namespace {

Q_LOGGING_CATEGORY(lcAddress, "velmora.address")

UrlOpener &opener() {
    static UrlOpener o;
    return o;
}

} // namespace

AddressLine::AddressLine(const QString &text) : QLineEdit(text) {}

void AddressLine::copy_plain() const {
    if (hasSelectedText())
        QGuiApplication::clipboard()->setText(unmarked(selectedText()));
}

void AddressLine::keyPressEvent(QKeyEvent *event) {
    if (event == QKeySequence::Copy) {
        copy_plain();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void AddressLine::contextMenuEvent(QContextMenuEvent *event) {
    const std::unique_ptr<QMenu> menu(createStandardContextMenu());
    if (auto *copy = menu->findChild<QAction *>(QStringLiteral("edit-copy"))) {
        QObject::disconnect(copy, &QAction::triggered, nullptr, nullptr);
        connect(copy, &QAction::triggered, this, [this] { copy_plain(); });
    }
    menu->exec(event->globalPos());
}

void set_url_opener(UrlOpener o) { opener() = std::move(o); }

bool open_url(const QUrl &url) {
    const bool ok = opener() ? opener()(url) : QDesktopServices::openUrl(url);
    if (!ok)
        qCWarning(lcAddress, "nothing opened a %s address", url.isLocalFile() ? "local" : "web");
    return ok;
}

bool open_or_show(const QUrl &url, QWidget *parent) {
    if (open_url(url))
        return true;
    if (!parent)
        parent = QApplication::activeModalWidget();
    auto *box = new AddressBox(url, parent);
    box->show();
    box->raise();
    box->activateWindow();
    return false;
}

AddressBox::AddressBox(const QUrl &url, QWidget *parent) : QDialog(parent) {
    const bool local = url.isLocalFile();
    // A folder is opened by a file manager; a web page, or a page on the disk such as a guide, by
    // a browser.
    const bool folder = local && !QFileInfo(url.toLocalFile()).isFile();
    rtl_window(this, title(folder ? QStringLiteral("פתיחת תיקייה") : QStringLiteral("פתיחת כתובת")));
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("addressBox"));
    setStyleSheet(STYLE());
    setMinimumWidth(480);
    auto *lay = new QVBoxLayout(this);
    auto *text = new QLabel(
        QChar(0x200F) + (folder ? QStringLiteral("לא נמצאה תוכנה שפותחת תיקיות. זה המיקום, אפשר להעתיק אותו:")
                                : QStringLiteral("לא נמצא דפדפן שיפתח את הכתובת. אפשר להעתיק אותה ולפתוח בדפדפן:")));
    text->setWordWrap(true);
    lay->addWidget(text);
    // A path with its direction marks, so that its folders read left to right whatever their
    // names; copied without them.
    m_plain = local ? url.toLocalFile() : url.toString();
    address = new AddressLine(local ? path_text(m_plain) : m_plain);
    address->setReadOnly(true);
    address->setLayoutDirection(Qt::LeftToRight);
    address->setCursorPosition(0);
    lay->addWidget(address);
    auto *row = new QHBoxLayout;
    copy = new RtlPushButton(QStringLiteral("העתק"));
    copy->setObjectName(QStringLiteral("primary"));
    auto *close = new RtlPushButton(QStringLiteral("סגור"));
    connect(copy, &QPushButton::clicked, this, core::guard::wrap([this](bool) {
                QGuiApplication::clipboard()->setText(m_plain);
                address->selectAll();
                copy->setText(QStringLiteral("✔ הועתק"));
            }));
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    row->addWidget(copy);
    row->addWidget(close);
    row->addStretch(1);
    lay->addLayout(row);
}

} // namespace velmora::kit
