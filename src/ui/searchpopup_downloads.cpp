// Telegram download feedback in the window, and the question whether a song's Hebrew tags are
// reversed for Traktor.
#include "ui/searchpopup.h"

#include "core/settings.h"
#include "ui/brand.h"
#include "ui/helpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace velmora::ui {

void SearchPopup::on_download_progress(const QString &name, int pct) {
    if (!isVisible())
        return;
    QString prefix;
    if (_bulk_current)
        prefix = QStringLiteral("(%1/%2) ").arg(_bulk_done + _bulk_failed + 1).arg(_bulk_total);
    status->setText(QStringLiteral("מוריד מטלגרם ") + prefix + QStringLiteral(": ") + name + QStringLiteral("  ") +
                    QString::number(pct) + QStringLiteral("%"));
}

void SearchPopup::on_downloaded(const QString &path) {
    _just_downloaded = path;
    _jd_keep = true;
    const bool inBulk = _bulk_current && _download_matches(*_bulk_current, path);
    if (sp_mode == QStringLiteral("list")) {
        _sp_replace_downloaded(path);
    } else if (isVisible() && !sp_mode) {
        run_search(path);
        show_message(QStringLiteral("ירד ✔  עכשיו Shift+חץ לדק"));
    }
    if (inBulk) {
        ++_bulk_done;
        _bulk_next();
    }
}

void SearchPopup::on_download_failed(const QString &, qint64 chat, qint64 message) {
    // Only a failure of the bulk download's own song counts against it; a failed download the DJ
    // started by hand, or a failed sync, leaves the bulk download running as it is.
    if (!_bulk_current || message == 0 || _bulk_current->tg_chat != chat || _bulk_current->tg_msg != message)
        return;
    ++_bulk_failed;
    _bulk_next();
}

bool SearchPopup::ask_hebrew(const QString &what) {
    const QString stored = settings->get(QStringLiteral("heb_invert")).toString();
    if (stored == QLatin1String("always"))
        return true;
    if (stored == QLatin1String("never"))
        return false;
    QMessageBox box;
    box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
    box.setLayoutDirection(Qt::RightToLeft);
    box.setWindowTitle(brand::APP_NAME);
    box.setWindowIcon(brand::app_icon());
    box.setTextFormat(Qt::PlainText);
    box.setText(QStringLiteral("להפוך את העברית בתגים בשביל Traktor?") + QStringLiteral("\n\n") + what);
    box.setInformativeText(QStringLiteral("רק התגים (שם שיר, אמן, אלבום) מתהפכים — שם הקובץ נשאר כמו שהוא.") +
                           QStringLiteral("\n") +
                           QStringLiteral("את הבחירה 'תמיד' אפשר לשנות בתפריט האייקון."));
    QPushButton *yes = box.addButton(QStringLiteral("כן"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("לא"), QMessageBox::NoRole);
    QPushButton *always = box.addButton(QStringLiteral("תמיד כן"), QMessageBox::AcceptRole);
    QPushButton *never = box.addButton(QStringLiteral("תמיד לא"), QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    _menu_open = true;
    try {
        box.exec();
    } catch (...) {
        _menu_open = false;
        throw;
    }
    _menu_open = false;
    QAbstractButton *clicked = box.clickedButton();
    if (clicked == always)
        settings->set(QStringLiteral("heb_invert"), QStringLiteral("always"));
    else if (clicked == never)
        settings->set(QStringLiteral("heb_invert"), QStringLiteral("never"));
    if (isVisible()) {
        activateWindow();
        edit->setFocus();
    }
    return clicked == yes || clicked == always;
}

} // namespace velmora::ui
