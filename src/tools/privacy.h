#pragma once
// The privacy notice of the tester edition: what stays on the computer, what is sent, when and
// to whom. Shown at start-up until its current version was seen once, and on demand.
#include <QDialog>
#include <QString>

namespace velmora::settings {
class Settings;
}

namespace velmora::privacy {

// "1.3" in editions with Telegram, "1.2" without.
QString privacy_version(bool telegram);
const QString &PRIVACY_VERSION();
// The notice as Markdown, for an edition with or without Telegram.
QString privacy_md(bool telegram);
// This edition's notice, built once.
const QString &PRIVACY_MD();

// The current version was shown through the start-up call.
bool seen(const settings::Settings &settings);

class PrivacyDialog : public QDialog {
    Q_OBJECT
public:
    explicit PrivacyDialog(QWidget *parent = nullptr);
};

// Shows the notice modally; with a settings store, marks the current version as shown however
// the window was closed.
void show(settings::Settings *settings = nullptr);

} // namespace velmora::privacy
