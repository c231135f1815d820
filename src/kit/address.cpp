#include "kit/address.h"

#include "core/guard.h"
#include "kit/question.h"
#include "kit/rtlbuttons.h"
#include "kit/settings_look.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QVBoxLayout>

namespace velmora::kit {

namespace {

Q_LOGGING_CATEGORY(lcAddress, "velmora.address")

UrlOpener &opener() {
    static UrlOpener o;
    return o;
}

} // namespace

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
    rtl_window(this, title(local ? QStringLiteral("פתיחת תיקייה") : QStringLiteral("פתיחת כתובת")));
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("addressBox"));
    setStyleSheet(STYLE());
    setMinimumWidth(480);
    auto *lay = new QVBoxLayout(this);
    auto *text = new QLabel(QChar(0x200F) +
                            (local ? QStringLiteral("לא נמצאה תוכנה שפותחת תיקיות. זה המיקום, אפשר להעתיק אותו:")
                                   : QStringLiteral("לא נמצא דפדפן שיפתח את הכתובת. אפשר להעתיק אותה ולפתוח בדפדפן:")));
    text->setWordWrap(true);
    lay->addWidget(text);
    address = new QLineEdit(local ? url.toLocalFile() : url.toString());
    address->setReadOnly(true);
    address->setLayoutDirection(Qt::LeftToRight);
    address->setCursorPosition(0);
    lay->addWidget(address);
    auto *row = new QHBoxLayout;
    copy = new RtlPushButton(QStringLiteral("העתק"));
    copy->setObjectName(QStringLiteral("primary"));
    auto *close = new RtlPushButton(QStringLiteral("סגור"));
    connect(copy, &QPushButton::clicked, this, core::guard::wrap([this](bool) {
                QGuiApplication::clipboard()->setText(address->text());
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
