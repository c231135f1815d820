/*
 * Tries to open addresses through a replaceable opener and falls back to a window that lets the
 * user copy what would not open. Links clicked in a rich text label and direct calls meet in the
 * list form of `open_or_show`, which gathers the failures and hands them to one `AddressBox`. The
 * box builds a read-only `AddressLine` and a copy button for each address. Local paths are
 * displayed with direction marks, so both ways of copying, from the line and by the button, put
 * unmarked text on the clipboard. The opener is state shared by the whole process.
 */
#include "kit/address.h"

#include "core/guard.h"
#include "kit/bidi.h"
#include "kit/palette.h"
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

#include <algorithm>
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
    // Without a selection the clipboard keeps what it had, instead of being overwritten with empty
    // text.
    if (hasSelectedText())
        QGuiApplication::clipboard()->setText(unmarked(selectedText()));
}

void AddressLine::keyPressEvent(QKeyEvent *event) {
    // Handled before the base class, whose own copy would take the selected text with its marks.
    if (event == QKeySequence::Copy) {
        copy_plain();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void AddressLine::contextMenuEvent(QContextMenuEvent *event) {
    const std::unique_ptr<QMenu> menu(createStandardContextMenu());
    if (auto *copy = menu->findChild<QAction *>(QStringLiteral("edit-copy"))) {
        // Qt's own handler has to go first, or it would also run and put the marked text on the
        // clipboard. If no action has this name, the menu stays as Qt made it.
        QObject::disconnect(copy, &QAction::triggered, nullptr, nullptr);
        connect(copy, &QAction::triggered, this, [this] { copy_plain(); });
    }
    menu->exec(event->globalPos());
}

void set_url_opener(UrlOpener o) { opener() = std::move(o); }

QString coloured_links(QString html) {
    // Matches only this exact text, so `href` must be the tag's first attribute. A second pass
    // changes nothing, because a coloured link now starts with `<a style=`.
    return html.replace(QStringLiteral("<a href="), QStringLiteral("<a style='color:%1' href=").arg(LINK));
}

QLabel *link_label(const QString &html, QWidget *parent) {
    auto *l = new QLabel(coloured_links(html), parent);
    l->setTextFormat(Qt::RichText);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // If this were true, QLabel would open the links itself and `linkActivated` would not be
    // emitted.
    l->setOpenExternalLinks(false);
    // `l->window()` is looked up at the click, so the label may be placed in its window after this
    // returns.
    QObject::connect(l, &QLabel::linkActivated, l,
                     core::guard::wrap([l](const QString &url) { open_or_show(QUrl(url), l->window()); }));
    return l;
}

bool open_url(const QUrl &url) {
    const bool ok = opener() ? opener()(url) : QDesktopServices::openUrl(url);
    if (!ok)
        qCWarning(lcAddress, "nothing opened a %s address", url.isLocalFile() ? "local" : "web");
    return ok;
}

bool open_or_show(const QUrl &url, QWidget *parent) { return open_or_show(QList<QUrl>{url}, parent); }

bool open_or_show(const QList<QUrl> &urls, QWidget *parent) {
    QList<QUrl> unopened;
    // A failure doesn't stop the loop: of three addresses where the second fails, the third is
    // still tried and the box lists one. An empty list returns true with no box.
    for (const QUrl &url : urls)
        if (!open_url(url))
            unopened << url;
    if (unopened.isEmpty())
        return true;
    if (!parent)
        parent = QApplication::activeModalWidget();
    auto *box = new AddressBox(unopened, parent);
    box->show();
    box->raise();
    box->activateWindow();
    return false;
}

AddressBox::AddressBox(const QUrl &url, QWidget *parent) : AddressBox(QList<QUrl>{url}, parent) {}

AddressBox::AddressBox(const QList<QUrl> &urls, QWidget *parent) : QDialog(parent) {
    // A folder is opened by a file manager; a web page, or a page on the disk such as a guide, by
    // a browser.
    const bool folders = !urls.isEmpty() && std::all_of(urls.begin(), urls.end(), [](const QUrl &url) {
        return url.isLocalFile() && !QFileInfo(url.toLocalFile()).isFile();
    });
    const bool several = urls.size() > 1;
    rtl_window(this, title(folders ? (several ? QStringLiteral("פתיחת תיקיות") : QStringLiteral("פתיחת תיקייה"))
                                   : (several ? QStringLiteral("פתיחת כתובות") : QStringLiteral("פתיחת כתובת"))));
    // The box must be created with `new`, and pointers to it or its widgets are invalid once it
    // has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("addressBox"));
    setStyleSheet(STYLE());
    setMinimumWidth(480);
    auto *lay = new QVBoxLayout(this);
    const QString says =
        folders ? (several ? QStringLiteral("לא נמצאה תוכנה שפותחת תיקיות. אלה המיקומים, אפשר להעתיק אותם:")
                           : QStringLiteral("לא נמצאה תוכנה שפותחת תיקיות. זה המיקום, אפשר להעתיק אותו:"))
                : (several ? QStringLiteral("לא נמצא דפדפן שיפתח את הכתובות. אפשר להעתיק אותן ולפתוח בדפדפן:")
                           : QStringLiteral("לא נמצא דפדפן שיפתח את הכתובת. אפשר להעתיק אותה ולפתוח בדפדפן:"));
    auto *text = new QLabel(QChar(0x200F) + says);
    text->setWordWrap(true);
    lay->addWidget(text);
    auto *close = new RtlPushButton(QStringLiteral("סגור"));
    for (const QUrl &url : urls) {
        // A path with its direction marks, so that its folders read left to right whatever their
        // names; copied without them.
        const bool local = url.isLocalFile();
        const QString plain = local ? url.toLocalFile() : url.toString();
        auto *line = new AddressLine(local ? path_text(plain) : plain);
        line->setReadOnly(true);
        line->setLayoutDirection(Qt::LeftToRight);
        // Shows the start of a long address; the cursor would otherwise be left at its end.
        line->setCursorPosition(0);
        auto *button = new RtlPushButton(QStringLiteral("העתק"));
        button->setObjectName(QStringLiteral("primary"));
        // The captures are by value because the click comes long after this loop has ended.
        // `plain` is copied rather than the line's text, which may hold marks.
        connect(button, &QPushButton::clicked, this, core::guard::wrap([line, button, plain](bool) {
                    QGuiApplication::clipboard()->setText(plain);
                    line->selectAll();
                    button->setText(QStringLiteral("✔ הועתק"));
                }));
        addresses << line;
        copies << button;
        if (several) {
            auto *row = new QHBoxLayout;
            row->addWidget(line, 1);
            row->addWidget(button);
            lay->addLayout(row);
        }
    }
    // `value(0)` gives null for an empty list, where `first()` would not be allowed.
    address = addresses.value(0);
    copy = copies.value(0);
    auto *row = new QHBoxLayout;
    if (several) {
        row->addWidget(close);
    } else if (address) {
        lay->addWidget(address);
        row->addWidget(copy);
        row->addWidget(close);
    }
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    row->addStretch(1);
    lay->addLayout(row);
}

} // namespace velmora::kit
