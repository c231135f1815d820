#pragma once
// The help window: one scrolling page that tells the DJ what the program does and how to use it
// from the keyboard, in the form that fits the edition.
#include <QDialog>
#include <QString>

namespace velmora::tools::help_dialog {

// Which sections the page carries; by default this build's edition.
struct Edition {
    bool telegram = true;
    bool tester = false;
    static Edition current();
};

// The page (rich text). mod: the search window's prefix of its own letter shortcuts ("⌘" on
// macOS, "Ctrl+" elsewhere); key: the search shortcut's label.
QString _text(const QString &mod, const QString &key = QStringLiteral("Ctrl+Space"),
              Edition edition = Edition::current());

class HelpDialog : public QDialog {
    Q_OBJECT
public:
    explicit HelpDialog(const QString &mod = QStringLiteral("Ctrl+"), QWidget *parent = nullptr,
                        const QString &key = QStringLiteral("Ctrl+Space"), Edition edition = Edition::current());
};

} // namespace velmora::tools::help_dialog
