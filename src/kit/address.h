#pragma once
// Opening an address (a web page, a local folder or file) with the system's browser or file
// manager, and what the DJ sees when nothing answers: a window that says so and shows the
// address, selectable and with a copy button, so that it can be opened by hand.
//
// GUI thread only.
#include <QDialog>
#include <QLineEdit>
#include <QUrl>

#include <functional>

class QLabel;
class QPushButton;

namespace velmora::kit {

// Opens an address; false when nothing answered.
using UrlOpener = std::function<bool(const QUrl &)>;
// Puts another opener in place of the system's (QDesktopServices::openUrl); an empty one puts the
// system's back. For tests.
void set_url_opener(UrlOpener opener);

// Opens url through the opener; false when nothing answered.
bool open_url(const QUrl &url);

// open_url, and when nothing answered an AddressBox beside parent (by default the modal window
// in front, so that the box can be used while that window is up). False when nothing answered.
bool open_or_show(const QUrl &url, QWidget *parent = nullptr);
// The same for several addresses (the review folders of two drives): the ones nothing answered
// are shown together in one AddressBox, never in boxes of the same look on top of each other.
// False when any was not opened.
bool open_or_show(const QList<QUrl> &urls, QWidget *parent = nullptr);

// A label of rich text with links as every window shows them: in the one link colour (kit::LINK),
// and opened through open_or_show, so an address nothing opens is shown to copy.
QLabel *link_label(const QString &html, QWidget *parent = nullptr);
// The rich text with every link in the one link colour, for a label whose window answers its
// links itself. A window's style sheet draws a label's links in Qt's own blue, whatever the
// label's palette says, and that blue does not read on the dark windows: each link carries its
// colour.
QString coloured_links(QString html);

// The read-only line of an address shown with direction marks: what it copies (Ctrl+C, its menu)
// is the address without them.
class AddressLine : public QLineEdit {
public:
    explicit AddressLine(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void copy_plain() const;
};

// The window for addresses that could not be opened: one sentence that says what would have
// opened them (a file manager for folders, a browser for a web page or a page on the disk), each
// address in a read-only line with its "העתק" (copies it to the clipboard), and "סגור". Not modal;
// deletes itself when closed.
class AddressBox : public QDialog {
    Q_OBJECT
public:
    explicit AddressBox(const QUrl &url, QWidget *parent = nullptr);
    explicit AddressBox(const QList<QUrl> &urls, QWidget *parent = nullptr);

    QLineEdit *address = nullptr; // the first address's line and button
    QPushButton *copy = nullptr;
    QList<QLineEdit *> addresses; // every address's, in the order given
    QList<QPushButton *> copies;
};

} // namespace velmora::kit
