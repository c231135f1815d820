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
    m_status->setText(QStringLiteral("מוריד מטלגרם ") + m_bulk.progress() + QStringLiteral(": ") + name +
                      QStringLiteral("  ") + QString::number(pct) + QStringLiteral("%"));
}

void SearchPopup::on_downloaded(const QString &path, qint64 chat, qint64 message) {
    m_just_downloaded = path;
    m_jd_keep = true;
    // The post tells exactly which download ended; two posts may share one file name.
    const bool in_bulk = message != 0 ? m_bulk.is_current(chat, message)
                                      : m_bulk.running() && _download_matches(*m_bulk.current(), path);
    if (m_lists.is_shopping_list()) {
        replace_downloaded(path);
    } else if (isVisible() && !m_lists.is_open()) {
        run_search(path);
        show_message(QStringLiteral("ירד ✔  עכשיו Shift+חץ לדק"));
    }
    if (in_bulk) {
        m_bulk.finish_current(true);
        bulk_next();
    }
}

void SearchPopup::on_download_failed(const QString &, qint64 chat, qint64 message) {
    // Only a failure of the bulk download's own song counts against it; a failed download the DJ
    // started by hand, or a failed sync, leaves the bulk download running as it is.
    if (m_bulk.is_current(chat, message)) {
        m_bulk.finish_current(false);
        bulk_next();
    }
}

QAbstractButton *SearchPopup::ask(QMessageBox &box) {
    box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
    box.setLayoutDirection(Qt::RightToLeft);
    box.setWindowTitle(brand::APP_NAME);
    box.setWindowIcon(brand::app_icon());
    box.setTextFormat(Qt::PlainText);
    m_dialog_open = true;
    try {
        box.exec();
    } catch (...) {
        m_dialog_open = false;
        throw;
    }
    m_dialog_open = false;
    if (isVisible()) {
        activateWindow();
        m_edit->setFocus();
    }
    return box.clickedButton();
}

bool SearchPopup::ask_hebrew(const QString &what) {
    const QString stored = m_settings->get(QStringLiteral("heb_invert")).to_string();
    if (stored == QLatin1String("always"))
        return true;
    if (stored == QLatin1String("never"))
        return false;
    QMessageBox box;
    box.setText(QStringLiteral("להפוך את העברית בתגים בשביל Traktor?") + QStringLiteral("\n\n") + what);
    box.setInformativeText(QStringLiteral("רק התגים (שם שיר, אמן, אלבום) מתהפכים — שם הקובץ נשאר כמו שהוא.") +
                           QStringLiteral("\n") + QStringLiteral("את הבחירה 'תמיד' אפשר לשנות בתפריט האייקון."));
    QPushButton *yes = box.addButton(QStringLiteral("כן"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("לא"), QMessageBox::NoRole);
    QPushButton *always = box.addButton(QStringLiteral("תמיד כן"), QMessageBox::AcceptRole);
    QPushButton *never = box.addButton(QStringLiteral("תמיד לא"), QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    QAbstractButton *clicked = ask(box);
    if (clicked == always)
        m_settings->set(QStringLiteral("heb_invert"), QStringLiteral("always"));
    else if (clicked == never)
        m_settings->set(QStringLiteral("heb_invert"), QStringLiteral("never"));
    return clicked == yes || clicked == always;
}

} // namespace velmora::ui
