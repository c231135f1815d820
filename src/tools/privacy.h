#pragma once
// The privacy notice of the tester edition: what stays on the computer, what is sent, when and
// to whom. Shown at start-up until its current version was seen once, and on demand.
#include <QDialog>
#include <QString>

namespace velmora::core::settings {
class Settings;
}

namespace velmora::tools::privacy {

// "1.3" in editions with Telegram, "1.2" without.
QString privacy_version(bool telegram);
const QString &PRIVACY_VERSION();
// The notice as Markdown, for an edition with or without Telegram.
QString privacy_md(bool telegram);
// This edition's notice, built once.
const QString &PRIVACY_MD();

// The current version was shown through the start-up call.
bool seen(const core::settings::Settings &settings);

class PrivacyDialog : public QDialog {
    Q_OBJECT
public:
    explicit PrivacyDialog(QWidget *parent = nullptr);
};

// Shows the notice modally; with a settings store, marks the current version as shown however
// the window was closed.
void show(core::settings::Settings *settings = nullptr);

} // namespace velmora::tools::privacy
