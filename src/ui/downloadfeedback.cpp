/*
 * Passes download events on to the window's status line, its search and the playlist side, and
 * settles the question about Hebrew tags. A finished download is remembered here until forget()
 * and release_row() drop the two marks separately. The stored setting is read at each question, so
 * a change to it counts from the next song.
 */
#include "ui/downloadfeedback.h"
#include "kit/bidi.h"

#include "core/settings.h"
#include "kit/question.h"
#include "ui/playlistside.h"
#include "ui/searchpopup.h"

#include <QLabel>
#include <QMessageBox>

namespace velmora::ui {

// The window is also the QObject parent and so deletes this object; the status label, settings and
// playlist side are only borrowed.
DownloadFeedback::DownloadFeedback(SearchPopup &window, QLabel *status, core::settings::Settings *settings,
                                   PlaylistSide &playlists)
    : QObject(&window), m_window(window), m_status(status), m_settings(settings), m_playlists(playlists) {}

void DownloadFeedback::on_download_progress(const QString &name, int pct) {
    if (!m_window.isVisible())
        return;
    // progress() is empty while no bulk download runs; with two songs finished or failed out of
    // ten it gives "(3/10) ".
    m_status->setText(QStringLiteral("מוריד מטלגרם ") + m_playlists.bulk().progress() + QStringLiteral(": ") + name +
                      QStringLiteral("  ") + QString::number(pct) + QStringLiteral("%"));
}

void DownloadFeedback::on_downloaded(const QString &path, qint64 chat, qint64 message) {
    // Both marks are set before run_search, so just_downloaded() and keeps_row() already answer
    // for the new file while the search runs.
    m_just_downloaded = path;
    m_keep_row = true;
    if (!m_playlists.state().is_open() && m_window.isVisible()) {
        m_window.run_search(path);
        m_window.show_message(QStringLiteral("ירד ✔  עכשיו ") + kit::ltr(QStringLiteral("Shift+חץ")) +
                              QStringLiteral(" לדק"));
    }
    // Runs even when the window is hidden or a playlist is open, since the bulk download moves on
    // by these reports.
    m_playlists.on_downloaded(path, chat, message);
}

void DownloadFeedback::on_download_failed(const QString &, qint64 chat, qint64 message) {
    m_playlists.on_download_failed(chat, message);
}

bool DownloadFeedback::ask_hebrew(const QString &what) {
    // Any stored value other than these two leads to the question.
    const QString stored = m_settings->get(QStringLiteral("heb_invert")).to_string();
    if (stored == QLatin1String("always"))
        return true;
    if (stored == QLatin1String("never"))
        return false;
    // Yes, no, always yes, always no.
    const int answer =
        m_window.ask({{},
                      QStringLiteral("להפוך את העברית בתגים בשביל Traktor?") + QStringLiteral("\n\n") + what,
                      QStringLiteral("רק התגים (שם שיר, אמן, אלבום) מתהפכים — שם הקובץ נשאר כמו שהוא.") +
                          QStringLiteral("\n") + QStringLiteral("את הבחירה 'תמיד' אפשר לשנות בתפריט האייקון."),
                      {{QStringLiteral("כן"), QMessageBox::YesRole},
                       {QStringLiteral("לא"), QMessageBox::NoRole},
                       {QStringLiteral("תמיד כן"), QMessageBox::AcceptRole},
                       {QStringLiteral("תמיד לא"), QMessageBox::RejectRole}},
                      0,
                      1});
    // The answer is the button's place in the list above. Only 2 and 3 are stored, in the same
    // words the check at the top reads; 0 and 1 hold for this song alone, so the next one asks
    // again.
    if (answer == 2)
        m_settings->set(QStringLiteral("heb_invert"), QStringLiteral("always"));
    else if (answer == 3)
        m_settings->set(QStringLiteral("heb_invert"), QStringLiteral("never"));
    return answer == 0 || answer == 2;
}

} // namespace velmora::ui
