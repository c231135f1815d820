/*
 * Builds the two set-up windows, one that stores and tests a YouTube API key and one that stores a
 * Spotify Client ID and opens the sign-in page. Both take the same path: the main button trims and
 * checks the field, writes it to the settings, starts the source and returns, and a signal from
 * the source later fills the result label. The write comes first because the calls that start the
 * source are not handed the typed value. The windows keep plain pointers to the source and the
 * settings and delete neither, so both must outlive them.
 */
#include "online/sources_dialog.h"

#include "kit/address.h"
#include "kit/bidi.h"
#include "kit/brand.h"
#include "kit/question.h"
#include "kit/rtlbuttons.h"
#include "kit/settings_look.h"
#include "core/guard.h"
#include "core/settings.h"
#include "online/playlists.h"
#include "text/songname.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace velmora::online::playlists {

// The pieces form one run of rich text: the bold tag opened before the second app name is closed
// in the piece after it, so neighbouring pieces have to be changed together.
QString YT_INTRO() {
    return QStringLiteral("<b>🔴 חיבור ליוטיוב (פעם אחת, בחינם)</b><br>") + kit::NAME_IN_TEXT() +
           QStringLiteral(
               " רק <b>קורא</b> פלייליסטים (שמות שירים) — לא מוריד כלום מיוטיוב.<br><br>"
               "1. היכנס ל-<a href='https://console.cloud.google.com/projectcreate'>console.cloud.google.com</a>"
               " עם חשבון הגוגל שלך, וצור פרויקט בשם <b>") +
           kit::NAME_IN_TEXT() +
           QStringLiteral("</b>.<br>"
                          "2. הפעל את ") +
           kit::steps(
               {QStringLiteral("<a href='https://console.cloud.google.com/apis/library/youtube.googleapis.com'><b>"
                               "YouTube Data API v3</b></a>"),
                QStringLiteral("<b>Enable</b>")}) +
           QStringLiteral(".<br>"
                          "3. ") +
           kit::steps({QStringLiteral("<a href='https://console.cloud.google.com/apis/credentials'>Credentials</a>"),
                       QStringLiteral("<b>Create credentials</b>"), QStringLiteral("<b>API key</b>")}) +
           QStringLiteral(". מומלץ: ") +
           kit::steps({QStringLiteral("<b>Restrict key</b>"), QStringLiteral("YouTube Data API v3")}) +
           QStringLiteral(
               ".<br>"
               "4. העתק את המפתח לכאן.<br>"
               "<span style='color:#A8987A'>חינם: עד ~100 חיפושי פלייליסטים ביום. נשמר רק במחשב שלך.</span>");
}

QString sp_intro(const QString &redirect) {
    return QStringLiteral(
               "<b>🟢 חיבור לספוטיפיי — הפלייליסטים שלך (פעם אחת)</b><br>ספוטיפיי מאפשר לאפליקציות חדשות לקרוא רק "
               "<b>את הפלייליסטים שלך</b> (צריך Premium). ") +
           kit::NAME_IN_TEXT() +
           QStringLiteral(" רק קורא שמות שירים — לא מוריד כלום "
                          "מספוטיפיי.<br><br>1. ") +
           kit::steps(
               {QStringLiteral("<a href='https://developer.spotify.com/dashboard'>developer.spotify.com/dashboard</a>"),
                QStringLiteral("<b>Create app</b>")}) +
           QStringLiteral(".<br>&nbsp;&nbsp;&nbsp;") +
           kit::ltr(QStringLiteral("<b>App name</b>: DJ Velmora · <b>App description</b>: playlist shopping list")) +
           QStringLiteral("<br>&nbsp;&nbsp;&nbsp;") +
           kit::steps({QStringLiteral("<b>Redirect URI</b>: <code>") + redirect + QStringLiteral("</code>"),
                       QStringLiteral("<b>Add</b>")}) +
           QStringLiteral(" · סמן ") + kit::steps({QStringLiteral("<b>Web API</b>"), QStringLiteral("<b>Save</b>")}) +
           QStringLiteral(".<br>2. העתק לכאן את ה-<b>Client ID</b> (לא "
                          "צריך את ה-secret).<br>3. לחץ <b>התחבר לספוטיפיי</b>, היכנס בדפדפן ואשר. <span "
                          "style='color:#A8987A'>נשמר רק במחשב שלך.</span>");
}

// The dialog has no Qt parent, so its creator owns it.
YouTubeDialog::YouTubeDialog(YouTubeSource *youtube, core::settings::Settings *settings)
    : QDialog(nullptr), m_yt(youtube), m_settings(settings) {
    kit::rtl_window(this, kit::APP_NAME + QStringLiteral(" — חיבור ליוטיוב"));
    setStyleSheet(kit::STYLE());
    setMinimumWidth(580);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(kit::link_label(YT_INTRO(), this));
    auto *form = new QFormLayout;
    // The stored key is filled in, so pressing the check button without typing tests the current
    // key again.
    key = new QLineEdit(m_settings->get(QStringLiteral("yt_api_key")).to_string(), this);
    key->setEchoMode(QLineEdit::Password);
    // A key is Latin text; without this the field would take over the window's right-to-left
    // direction.
    key->setLayoutDirection(Qt::LeftToRight);
    form->addRow(QStringLiteral("API key:"), key);
    lay->addLayout(form);
    result = new QLabel(this);
    result->setWordWrap(true);
    lay->addWidget(result);
    auto *row = new QHBoxLayout;
    check_btn = new kit::RtlPushButton(QStringLiteral("בדוק ושמור"), this);
    check_btn->setObjectName(QStringLiteral("primary"));
    auto *close = new kit::RtlPushButton(QStringLiteral("סגור"), this);
    connect(check_btn, &QPushButton::clicked, this, [this] { core::guard::call([&] { check(); }); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(check_btn);
    row->addWidget(close);
    row->addStretch(1);
    lay->addLayout(row);
    // With the dialog as context object, the lambda runs on the dialog's thread even if the signal
    // is emitted on a worker, and the connection ends when the dialog is destroyed.
    connect(m_yt, &YouTubeSource::key_tested, this,
            [this](bool ok, const QString &error) { core::guard::call([&] { on_tested(ok, error); }); });
}

void YouTubeDialog::check() {
    const QString typed = text::songname::trim_space(key->text());
    // An empty field returns before the settings are touched, so the stored key stays as it was.
    if (typed.isEmpty()) {
        result->setText(QStringLiteral("צריך להדביק את המפתח."));
        return;
    }
    // Read before set() overwrites it; this is the only copy that can be handed on for putting
    // back.
    const QString previous = m_settings->get(QStringLiteral("yt_api_key")).to_string();
    m_settings->set(QStringLiteral("yt_api_key"), typed);
    result->setText(QStringLiteral("בודק…"));
    // Stays off until on_tested(). With key A stored and B under test, a second press would pass B
    // as the earlier key, and A would be lost.
    check_btn->setEnabled(false);
    // The test runs on the source's worker, which also puts the earlier key back on a failure,
    // so closing the window meanwhile leaves no untested key behind.
    m_yt->start_key_test(previous);
}

void YouTubeDialog::on_tested(bool ok, const QString &error) {
    // Done for success and failure alike, so that another key can be tried.
    check_btn->setEnabled(true);
    result->setText(ok ? QStringLiteral("✔ יוטיוב מחובר! אפשר לסגור וללחוץ על הכפתור האדום בחלון החיפוש.")
                       : QStringLiteral("✘ ") + error);
}

// open_url gets its default here and is read at each login(), so a replacement set after
// construction takes effect at the next press.
SpotifyDialog::SpotifyDialog(SpotifySource *spotify, core::settings::Settings *settings)
    : QDialog(nullptr), open_url([this](const QString &url) { return kit::open_or_show(QUrl(url), this); }),
      m_sp(spotify), m_settings(settings) {
    kit::rtl_window(this, kit::APP_NAME + QStringLiteral(" — חיבור לספוטיפיי"));
    setStyleSheet(kit::STYLE());
    setMinimumWidth(580);
    auto *lay = new QVBoxLayout(this);
    // Spotify refuses a sign-in whose redirect address differs from the one registered for the
    // app, so the address shown is built from the port the source itself reports.
    lay->addWidget(kit::link_label(sp_intro(sp_redirect(m_sp->redirect_port())), this));
    auto *form = new QFormLayout;
    cid = new QLineEdit(m_settings->get(QStringLiteral("sp_client_id")).to_string(), this);
    cid->setLayoutDirection(Qt::LeftToRight);
    form->addRow(QStringLiteral("Client ID:"), cid);
    lay->addLayout(form);
    // The label starts with the connected message when the source is already configured, and empty
    // otherwise.
    result = new QLabel(m_sp->configured() ? QStringLiteral("✔ מחובר לספוטיפיי.") : QString(), this);
    result->setWordWrap(true);
    lay->addWidget(result);
    auto *row = new QHBoxLayout;
    auto *in = new kit::RtlPushButton(QStringLiteral("התחבר לספוטיפיי"), this);
    in->setObjectName(QStringLiteral("primary"));
    auto *out = new kit::RtlPushButton(QStringLiteral("התנתק"), this);
    auto *close = new kit::RtlPushButton(QStringLiteral("סגור"), this);
    connect(in, &QPushButton::clicked, this, [this] { core::guard::call([&] { login(); }); });
    connect(out, &QPushButton::clicked, this, [this] { core::guard::call([&] { logout(); }); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(in);
    row->addWidget(out);
    row->addWidget(close);
    row->addStretch(1);
    lay->addLayout(row);
    // The answer depends on the DJ finishing in the browser, so it can come long after login() has
    // returned; it reaches the label for as long as the dialog exists.
    connect(m_sp, &SpotifySource::loginDone, this,
            [this](bool ok, const QString &msg) { core::guard::call([&] { on_login(ok, msg); }); });
}

void SpotifyDialog::login() {
    const QString id = text::songname::trim_space(cid->text());
    // A rough length check that stops an empty or cut-off paste: 19 characters are refused, 20
    // pass. toUcs4() makes it count code points, not UTF-16 units.
    if (id.toUcs4().size() < 20) {
        result->setText(QStringLiteral("הדבק קודם את ה-Client ID (32 תווים) מהאפליקציה שיצרת."));
        return;
    }
    // Stored before login_url() is called, because that call takes no ID.
    m_settings->set(QStringLiteral("sp_client_id"), id);
    // Both texts end in waiting, since the DJ can still finish the sign-in by hand with the
    // address shown; only loginDone settles the outcome.
    if (open_url(m_sp->login_url()))
        result->setText(QStringLiteral("נפתח דפדפן — היכנס לספוטיפיי ואשר את ") + kit::NAME_IN_TEXT() +
                        QStringLiteral(". מחכה…"));
    else
        result->setText(QStringLiteral("לא נפתח דפדפן. העתק את הכתובת שבחלון שנפתח, פתח אותה בדפדפן, היכנס "
                                       "לספוטיפיי ואשר את ") +
                        kit::NAME_IN_TEXT() + QStringLiteral(". מחכה…"));
}

void SpotifyDialog::logout() {
    m_sp->logout();
    // The Client ID field keeps its text, so signing in again needs no new paste.
    result->setText(QStringLiteral("התנתקת מספוטיפיי."));
}

void SpotifyDialog::on_login(bool ok, const QString &msg) {
    result->setText(ok ? QStringLiteral("✔ ") + msg + QStringLiteral(" — אפשר לסגור וללחוץ על הכפתור הירוק.")
                       : QStringLiteral("✘ ") + msg);
    // A sign-in leaves the browser in front, so success brings this window back to the DJ; a
    // failure only changes the label.
    if (ok) {
        raise();
        activateWindow();
    }
}

} // namespace velmora::online::playlists
