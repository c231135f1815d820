#pragma once
// The Telegram terms of the tester edition: the text with its version, the acceptance kept in the
// settings (`tg_terms`: the accepted version and when), the terms window (an acceptance form with
// a tick box, or a read-only view of the same text), and the question asked before Telegram is
// first connected. Everything here runs on the GUI thread except `accepted`, which only reads.
#include <QDialog>
#include <QString>

class QCheckBox;
class QPushButton;

namespace velmora::core::settings {
class Settings;
}

namespace velmora::tools::consent {

inline const QString TERMS_VERSION = QStringLiteral("1.0");
// The terms as Markdown, built once.
const QString &TERMS_MD();

// True exactly when `tg_terms` records TERMS_VERSION as accepted (plain text equality; anything
// else, no record, another version or a value that is not a record, is not accepted).
bool accepted(const core::settings::Settings &settings);

class TermsDialog : public QDialog {
    Q_OBJECT
public:
    explicit TermsDialog(bool read_only = false, QWidget *parent = nullptr);
    // The acceptance form's tick box and accept button; null in the read-only view.
    QCheckBox *check = nullptr;
    QPushButton *ok = nullptr;
};

// True when the current terms are accepted, after asking the DJ in a modal window when they were
// not; an acceptance is stored at once. False when the DJ declined: nothing is stored, and the
// next call asks again.
bool ask(core::settings::Settings &settings);

// The read-only view, run modally; nothing is read or written.
void show_terms();

} // namespace velmora::tools::consent
