// Telegram download feedback in the window, and the question whether a song's Hebrew tags are
// reversed for Traktor.
#include "ui/searchpopup.h"

#include "core/settings.h"
#include "kit/brand.h"
#include "kit/question.h"
#include "library/download_name.h"
#include "ui/helpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>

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
                                      : m_bulk.running() && library::_download_matches(*m_bulk.current(), path);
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

int SearchPopup::ask(const kit::Question &question) {
    const std::unique_ptr<QMessageBox> box = kit::question_box(question);
    box->setWindowFlags(box->windowFlags() | Qt::WindowStaysOnTopHint);
    box->setTextFormat(Qt::PlainText);
    m_dialog_open = true;
    const auto closed = qScopeGuard([this] { m_dialog_open = false; });
    const int answer = kit::ask(*box);
    if (isVisible()) {
        activateWindow();
        m_edit->setFocus();
    }
    return answer;
}

bool SearchPopup::ask_hebrew(const QString &what) {
    const QString stored = m_settings->get(QStringLiteral("heb_invert")).to_string();
    if (stored == QLatin1String("always"))
        return true;
    if (stored == QLatin1String("never"))
        return false;
    // Yes, no, always yes, always no.
    const int answer = ask({{},
                            QStringLiteral("להפוך את העברית בתגים בשביל Traktor?") + QStringLiteral("\n\n") + what,
                            QStringLiteral("רק התגים (שם שיר, אמן, אלבום) מתהפכים — שם הקובץ נשאר כמו שהוא.") +
                                QStringLiteral("\n") + QStringLiteral("את הבחירה 'תמיד' אפשר לשנות בתפריט האייקון."),
                            {{QStringLiteral("כן"), QMessageBox::YesRole},
                             {QStringLiteral("לא"), QMessageBox::NoRole},
                             {QStringLiteral("תמיד כן"), QMessageBox::AcceptRole},
                             {QStringLiteral("תמיד לא"), QMessageBox::RejectRole}},
                            0,
                            1});
    if (answer == 2)
        m_settings->set(QStringLiteral("heb_invert"), QStringLiteral("always"));
    else if (answer == 3)
        m_settings->set(QStringLiteral("heb_invert"), QStringLiteral("never"));
    return answer == 0 || answer == 2;
}

} // namespace velmora::ui
