/*
 * Carries an update from offer to restart, with each step handing its result to the next.
 * Updater::offer asks the user, and start runs download on a one-thread pool, where the file is
 * checked with signature_ok before it is written and, off Windows, unpacked. The outcome comes
 * back to the GUI thread through Signals and ends in finish, which calls swap, then mark_updated,
 * then quit, in that order. The detached swap script waits for this process to end before it moves
 * the bundles, and just_updated reads the mark at a later start. Failures travel as short words,
 * which failure_message turns into user texts.
 */
#include "server/updater.h"

#include "kit/address.h"
#include "core/edition.h"
#include "core/fileio.h"
#include "core/guard.h"
#include "core/osflags.h"
#include "core/paths.h"
#include "kit/brand.h"
#include "kit/question.h"
#include "net/http.h"
#include "server/server.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QMutex>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>

#include <sodium.h>

namespace velmora::server::updater {

Q_LOGGING_CATEGORY(lcUpdater, "velmora.updater")

namespace {

// Needed because signature_ok reads the trust on the worker thread while a ScopedTrust may be set
// or dropped on another.
QMutex g_trust_lock;
std::optional<Trust> g_trust; // a test's, guarded by g_trust_lock

// The record's size as a whole number: a JSON number or a text of digits; -1 when absent or 0.
qint64 record_size(const QJsonObject &rel) {
    const QJsonValue v = rel.value(QStringLiteral("size"));
    qint64 n = -1;
    if (v.isDouble())
        n = qint64(v.toDouble());
    else if (v.isString()) {
        // Eighteen digits at most keeps the value below the qint64 limit of about 9.2e18, so
        // toLongLong cannot overflow. A sign, a blank in front or a decimal point is refused.
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
        if (!digits.match(v.toString()).hasMatch())
            throw std::invalid_argument("release size is not a number");
        n = v.toString().toLongLong();
    } else if (!v.isUndefined() && !v.isNull()) {
        // An absent or null size is merely unknown (-1), while a value of another type, such as
        // true or a list, makes the record malformed and throws.
        throw std::invalid_argument("release size is not a number");
    }
    // Zero becomes -1 too, so an empty file can never match its record in signature_ok.
    return n > 0 ? n : -1;
}

// The version goes into the name unescaped, so callers pass it through version_ok first, as
// download does.
QString update_file_name(const QString &version) {
    return core::is_win ? kit::APP_NAME + QStringLiteral(" Setup ") + version + QStringLiteral(".exe")
                        : kit::APP_NAME + QLatin1Char(' ') + version + QStringLiteral(".zip");
}

// Runs a tool and waits; throws with the tool's name on failure. Standard error is returned.
QByteArray run_tool(const QString &program, const QStringList &args, int timeout_s, bool check_exit) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000))
        throw std::runtime_error(QStringLiteral("%1 did not start").arg(QFileInfo(program).fileName()).toStdString());
    if (!p.waitForFinished(timeout_s * 1000)) {
        // A killed process still has to be collected; the short second wait does that before
        // QProcess is destroyed.
        p.kill();
        p.waitForFinished(2000);
        throw std::runtime_error(QStringLiteral("%1 ran too long").arg(QFileInfo(program).fileName()).toStdString());
    }
    // The exit status comes first because the exit code means nothing after a crash. With
    // check_exit false the caller judges the output alone.
    if (check_exit && (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0))
        throw std::runtime_error(
            QStringLiteral("%1 failed (%2)").arg(QFileInfo(program).fileName()).arg(p.exitCode()).toStdString());
    return p.readAllStandardError();
}

} // namespace

QString UPDATES() { return core::paths::data_dir() + QStringLiteral("/updates"); }
QString MARK() { return UPDATES() + QStringLiteral("/just_updated.json"); }

// Returns a copy made under the lock, so the caller can go on using it after a ScopedTrust has
// changed the shared value.
Trust trust() {
    QMutexLocker lock(&g_trust_lock);
    if (g_trust)
        return *g_trust;
    const auto &b = core::edition::build();
    return Trust{b.update_public_key.value_or(QString()), b.update_label.value_or(QStringLiteral("DJVelmora-update1"))};
}

ScopedTrust::ScopedTrust(Trust t) {
    QMutexLocker lock(&g_trust_lock);
    // The previous override is kept, not just cleared, so scopes can nest. They must end in
    // reverse order, or an outer value would come back at the wrong time.
    m_old = g_trust;
    g_trust = std::move(t);
}

ScopedTrust::~ScopedTrust() {
    QMutexLocker lock(&g_trust_lock);
    g_trust = m_old;
}

bool can_self_update_from(bool tester, bool store, bool packaged) { return tester && !store && packaged; }

bool can_self_update() {
    return can_self_update_from(core::edition::TESTER(), core::edition::STORE(), core::edition::build().packaged);
}

bool version_ok(const QString &version) {
    // Accepts one to six numeric groups and a tag of one to four parts: 1.2.3 and 1.2.3-beta.1
    // pass, while 1..2, 1.2- and ../x do not. Slashes and quotes are not in the set, which matters
    // because the text becomes part of file and folder names.
    static const QRegularExpression re(
        QStringLiteral(R"(^[0-9]{1,6}(\.[0-9]{1,6}){0,5}(-[A-Za-z0-9]{1,16}(\.[A-Za-z0-9]{1,16}){0,3})?$)"));
    return re.match(version).hasMatch();
}

QByteArray signed_text(const QString &label, const QString &version, const QString &platform, const QString &digest,
                       qint64 size) {
    // Must match the signer's text byte for byte: same order, same separators, size in plain
    // decimal. With label L, version 1.2.0, platform p and 5 bytes it reads L|1.2.0|p|<64 hex
    // digits>|5.
    return (label + QLatin1Char('|') + version + QLatin1Char('|') + platform + QLatin1Char('|') + digest +
            QLatin1Char('|') + QString::number(size))
        .toUtf8();
}

// Works in two stages: the data must first match the record's hash and size, then the signature
// must cover those values. A refusal returns false; a malformed size or version throws, which
// download reports as "net" and not "bad".
bool signature_ok(const QJsonObject &rel, const QByteArray &data, const QString &platform) {
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
    const QJsonValue sha = rel.value(QStringLiteral("sha256"));
    // toHex gives lower-case digits and the comparison is exact, so a record with an upper-case
    // hash is refused.
    if (!sha.isString() || sha.toString() != digest || record_size(rel) != data.size()) {
        qCWarning(lcUpdater, "update: file doesn't match (sha %s, size %lld)", qUtf8Printable(digest.left(12)),
                  qlonglong(data.size()));
        return false;
    }
    const QJsonValue version = rel.value(QStringLiteral("version"));
    if (!version.isString())
        throw std::invalid_argument("release without a version");
    const Trust t = trust();
    const QByteArray key = QByteArray::fromBase64(t.public_key.toLatin1());
    const QByteArray sig = QByteArray::fromBase64(rel.value(QStringLiteral("sig")).toString().toLatin1());
    // Built from the digest and size just computed and from the caller's platform, so a file
    // signed for another platform fails even when its hash and size match its record.
    const QByteArray text = signed_text(t.label, version.toString(), platform, digest, data.size());
    // The order matters: libsodium must be initialised first (0 or 1 is success, -1 failure), and
    // both lengths must be right because the verify call reads fixed sizes through bare pointers.
    // A missing "sig" decodes to no bytes and stops at the length check.
    const bool good =
        sodium_init() >= 0 && key.size() == crypto_sign_PUBLICKEYBYTES && sig.size() == crypto_sign_BYTES &&
        crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(sig.constData()),
                                    reinterpret_cast<const unsigned char *>(text.constData()), quint64(text.size()),
                                    reinterpret_cast<const unsigned char *>(key.constData())) == 0;
    if (!good)
        qCWarning(lcUpdater, "update: BAD SIGNATURE for %s — not installing", qUtf8Printable(version.toString()));
    return good;
}

// Built once, at first use, and handed out by reference so that its fields can be replaced. The
// worker (unpack) and the GUI thread (swap) read it without a lock, so change it only while no
// update runs.
Tools &tools() {
    static Tools t = [] {
        Tools d;
        const auto &b = core::edition::build();
        d.signer = b.mac_signer.value_or(QString());
        d.bundle_id = b.mac_bundle_id.value_or(QString());
        return d;
    }();
    return t;
}

// ---- download ----

Outcome download(const QJsonObject &rel, const std::atomic<bool> &cancel, const std::function<void(int)> &progress) {
    // Everything thrown inside, from a malformed record to a failed write, ends as "net"; "bad"
    // and "cancel" are returned explicitly, and "place" comes from unpack.
    try {
        const QString version = rel.value(QStringLiteral("version")).toString();
        if (!version_ok(version))
            throw std::invalid_argument("the release's version is not usable");
        // The size is required up front: it caps the body and is the base of the percentage.
        const qint64 total = record_size(rel);
        if (total <= 0)
            throw std::invalid_argument("the release has no size");
        const QString platform = server::platform_key();
        QString base = server::base_url();
        // Trailing slashes go, so the address never gets a double slash before v1.
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        QString address =
            base + QStringLiteral("/v1/download/") + QString::fromLatin1(QUrl::toPercentEncoding(version, "/"));
        if (!core::is_win)
            address += QStringLiteral("?p=") + platform;

        net::Request request;
        request.url = QUrl(address, QUrl::StrictMode);
        request.timeout_ms = 60000;
        // A release takes as long as the line needs: the download goes on while its data moves,
        // and the DJ stops it from its window.
        request.deadline_ms = 0;
        request.cancel = &cancel;
        request.max_bytes = total; // a longer body is not the release: stop at once
        // With a total of 200 bytes, 50 received gives 25 and 200 gives 99, not 100, because the
        // check, the write and the unpacking are still to come.
        request.progress = [&](qint64 got, qint64) {
            if (progress)
                progress(int(std::min<qint64>(99, got * 100 / std::max<qint64>(1, total))));
        };
        const net::Reply reply = net::exchange(request);
        // Cancelled and TooLarge are sorted out before the general throw below, which would turn
        // both into "net".
        if (reply.failure == net::Failure::Cancelled)
            return {{}, QStringLiteral("cancel")};
        if (reply.failure == net::Failure::TooLarge) {
            qCWarning(lcUpdater, "update: the download is larger than the release (%lld bytes) — not installing",
                      qlonglong(total));
            return {{}, QStringLiteral("bad")};
        }
        if (!reply.ok())
            throw net::Error(reply);
        // The body is checked while still in memory, so a refused download never reaches the
        // updates folder.
        if (!signature_ok(rel, reply.body, platform))
            return {{}, QStringLiteral("bad")};
        const QString path = UPDATES() + QLatin1Char('/') + update_file_name(version);
        const core::fileio::WriteResult written = core::fileio::write_file(path, reply.body, core::fileio::OWNER_ONLY);
        if (!written.ok())
            throw std::runtime_error(written.error.toStdString());
        if (core::is_win)
            return {path, {}};
        return unpack(path, version);
    } catch (const std::exception &e) {
        qCInfo(lcUpdater, "update download failed: %s", e.what());
        return {{}, QStringLiteral("net")};
    }
}

// ---- install ----

QString bundle() {
    const Tools &t = tools();
    QString path =
        QFileInfo(t.executable ? t.executable() : QCoreApplication::applicationFilePath()).absoluteFilePath();
    // Climbs from the executable to the nearest folder ending in .app:
    // /Applications/X.app/Contents/MacOS/X gives /Applications/X.app. A program outside a bundle
    // reaches the root and gives an empty text.
    while (!path.isEmpty() && path != QLatin1String("/")) {
        if (path.endsWith(QLatin1String(".app")))
            return path;
        const QString parent = QFileInfo(path).path();
        // Some paths are their own parent, such as a drive root; without this stop the loop would
        // never end.
        if (parent == path)
            break;
        path = parent;
    }
    return {};
}

Outcome unpack(const QString &zip_path, const QString &version) {
    const QString app = bundle();
    const QString parent = app.isEmpty() ? QString() : QFileInfo(app).path();
    // The swap renames the bundle inside its parent folder, so both must be writable. Testing this
    // before unpacking spares the work and gives the user the "place" text.
    if (app.isEmpty() || !QFileInfo(parent).isWritable() || !QFileInfo(app).isWritable()) {
        qCWarning(lcUpdater, "update: can't write next to %s", app.isEmpty() ? "none" : qUtf8Printable(app));
        return {{}, QStringLiteral("place")};
    }
    // Checked again here because the version becomes part of a folder name that is deleted
    // recursively just below.
    if (!version_ok(version))
        return {{}, QStringLiteral("bad")};
    const Tools &t = tools();
    // Placed beside the running bundle, not in the data folder, so the later mv can be a rename
    // within one folder tree.
    const QString work = parent + QStringLiteral("/.") + kit::APP_NAME + QStringLiteral(" update ") + version;
    // Remains of an earlier attempt go first; otherwise the search below could pick up an old
    // application.
    QDir(work).removeRecursively();
    try {
        run_tool(t.ditto, {QStringLiteral("-x"), QStringLiteral("-k"), zip_path, work}, 180, true);
        const QStringList apps =
            QDir(work).entryList({QStringLiteral("*.app")}, QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
        if (apps.isEmpty())
            throw std::runtime_error("no app in the zip");
        const QString fresh = work + QLatin1Char('/') + apps.first();
        // This proves only that the bundle is intact under its own signature, whoever made it; the
        // maker's identity is compared next.
        run_tool(t.codesign, {QStringLiteral("--verify"), QStringLiteral("--deep"), QStringLiteral("--strict"), fresh},
                 120, true);
        // codesign prints these details to standard error, which is what run_tool returns. The
        // exit code is not checked, since missing output already fails the line comparison.
        const QString details = QString::fromUtf8(run_tool(t.codesign, {QStringLiteral("-dvv"), fresh}, 60, false));
        // The identity must be exactly the maker's: whole lines, never a part of one.
        const QStringList lines = details.split(QRegularExpression(QStringLiteral("\r?\n")));
        // An unset signer or bundle identifier refuses every application. Comparing whole lines
        // means that a wanted Identifier=a.b is not satisfied by TeamIdentifier=a.b or
        // Identifier=a.bc.
        if (t.signer.isEmpty() || t.bundle_id.isEmpty() || !lines.contains(QStringLiteral("Authority=") + t.signer) ||
            !lines.contains(QStringLiteral("Identifier=") + t.bundle_id))
            throw std::runtime_error("not the owner's signature");
        if (!QFile::remove(zip_path))
            throw std::runtime_error("the archive could not be deleted");
        return {fresh, {}};
    } catch (const std::exception &e) {
        qCWarning(lcUpdater, "update: the new app failed the check (%s) — not installing", e.what());
        // Nothing rejected stays beside the running application.
        QDir(work).removeRecursively();
        return {{}, QStringLiteral("bad")};
    }
}

// Makes one shell word of any path. Within single quotes only the quote itself is special, so each
// one closes the text, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
QString quote(const QString &path) {
    QString q = path;
    q.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// Returning true means only that the script was started; the bundles move after this process has
// ended. A missing bundle gives false, other failures throw.
bool swap(const QString &new_app, qint64 pid) {
    if (pid <= 0)
        throw std::invalid_argument("the swap needs the program's own process"); // kill -0 0 would wait for the group
    const QString old = bundle();
    if (old.isEmpty())
        return false;
    const Tools &t = tools();
    const QString script = UPDATES() + QStringLiteral("/swap.sh");
    const QString log = UPDATES() + QStringLiteral("/swap.log");
    // One try is one sleep of 0.3 s: the default 120 s gives 400 tries, and the script gives up
    // when its counter reaches 401. At least one try remains even for a limit of 0.
    const int tries = std::max(1, int(t.wait_limit_s / 0.3));
    // The old bundle is moved aside, not deleted, until the new one is in place. If the first mv
    // fails, OLD is still there and stays; if the second fails, OLD is missing and OLD.old is
    // moved back. Either way OLD is reopened at the end. The folder holding NEW is deleted whole,
    // so new_app must lie in a folder of its own, as unpack arranges. Every path goes in through
    // quote.
    const QStringList lines = {
        QStringLiteral("#!/bin/sh"),
        QStringLiteral("PATH=/usr/bin:/bin:/usr/sbin:/sbin"),
        QStringLiteral("export PATH"),
        QStringLiteral("exec >>") + quote(log) + QStringLiteral(" 2>&1"),
        // Waits for the program to end, a bounded time: a program that never ends swaps nothing.
        QStringLiteral("n=0"),
        QStringLiteral("while kill -0 %1 2>/dev/null; do").arg(pid),
        QStringLiteral("  n=$((n+1))"),
        QStringLiteral("  if [ \"$n\" -gt %1 ]; then echo \"the program did not end; nothing swapped\"; exit 1; fi")
            .arg(tries),
        QStringLiteral("  ") + quote(t.sleep) + QStringLiteral(" 0.3"),
        QStringLiteral("done"),
        QStringLiteral("OLD=") + quote(old),
        QStringLiteral("NEW=") + quote(new_app),
        quote(t.rm) + QStringLiteral(" -rf \"$OLD.old\""),
        QStringLiteral("if ") + quote(t.mv) + QStringLiteral(" \"$OLD\" \"$OLD.old\" && ") + quote(t.mv) +
            QStringLiteral(" \"$NEW\" \"$OLD\"; then"),
        QStringLiteral("  ") + quote(t.rm) + QStringLiteral(" -rf \"$OLD.old\""),
        QStringLiteral("else"),
        QStringLiteral("  [ -d \"$OLD\" ] || ") + quote(t.mv) + QStringLiteral(" \"$OLD.old\" \"$OLD\""),
        QStringLiteral("fi"),
        quote(t.rm) + QStringLiteral(" -rf \"$(") + quote(t.dirname) + QStringLiteral(" \"$NEW\")\""),
        quote(t.xattr) + QStringLiteral(" -dr com.apple.quarantine \"$OLD\" 2>/dev/null"),
        quote(t.open) + QStringLiteral(" \"$OLD\""),
    };
    const core::fileio::WriteResult written = core::fileio::write_file(
        script, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(), core::fileio::OWNER_ONLY);
    if (!written.ok())
        throw std::runtime_error("swap script not written: " + written.error.toStdString());
    qCInfo(lcUpdater, "update: swapping %s and reopening", qUtf8Printable(old));
    // The script appends to its log, so emptying it here leaves only the latest swap in it. This
    // must come before the script starts, or its first lines could be lost.
    QFile truncate(log);
    if (!core::fileio::open_private(truncate, QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("swap log cannot be opened");
    truncate.close();
    QProcess starter;
    starter.setProgram(t.sh);
    // The file is passed to sh as an argument, so it needs no execute permission.
    starter.setArguments({script});
    // The script outlives this program, so it must not hold on to the program's own input and
    // output.
    starter.setStandardInputFile(QProcess::nullDevice());
    starter.setStandardOutputFile(QProcess::nullDevice());
    starter.setStandardErrorFile(QProcess::nullDevice());
    if (!starter.startDetached())
        throw std::runtime_error("the swap script did not start");
    return true;
}

// ---- just-updated mark ----

void mark_updated(const QString &version) {
    QJsonObject mark{{QStringLiteral("to"), version},
                     {QStringLiteral("at"), double(QDateTime::currentMSecsSinceEpoch()) / 1000.0}};
    const core::fileio::WriteResult written =
        core::fileio::write_file(MARK(), QJsonDocument(mark).toJson(QJsonDocument::Compact), core::fileio::OWNER_ONLY);
    // A lost mark costs only the notice at the next start, so the update goes on.
    if (!written.ok())
        qCInfo(lcUpdater, "update mark not written: %s", qUtf8Printable(written.error));
}

// Gives the current version once after a successful update, otherwise nothing.
std::optional<QString> just_updated(const QString &current_version) {
    QFile file(MARK());
    if (!core::fileio::open_private(file, QIODevice::ReadOnly))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    if (error.error != QJsonParseError::NoError)
        return std::nullopt; // a damaged mark stays and gives nothing
    // Removed before its content is judged, so a mark is used at most once. If it can't be removed
    // nothing is shown, as the notice would otherwise return at every start.
    if (!QFile::remove(MARK()))
        return std::nullopt;
    const QJsonObject mark = doc.object();
    const double at = mark.value(QStringLiteral("at")).toDouble(0);
    // Marks older than a day (86400 s) are dropped. A missing "at" counts as 0, the year 1970, and
    // so is always too old.
    if (double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - at > 86400)
        return std::nullopt;
    const QJsonValue to = mark.value(QStringLiteral("to"));
    if (!to.isString())
        return std::nullopt;
    // The mark is written before the swap happens, so it may name a version that never got in
    // place: a mark to 2.0 read by a reopened 1.9 gives nothing.
    if (to.toString().isEmpty() || to.toString() == current_version)
        return current_version;
    return std::nullopt;
}

QMessageBox *show_updated(const QString &version) {
    kit::Question notice{
        {},
        QStringLiteral("✔ העדכון הסתיים — ") + kit::APP_NAME + QStringLiteral(" עכשיו בגרסה ") + version,
        QStringLiteral("ההגדרות, ההפעלה והטלגרם נשארו כמו שהיו. התוכנה פתוחה ומחכה באייקון שליד השעון.")};
    notice.icon = QMessageBox::Information;
    // The box leaves its smart pointer here and deletes itself on closing, so the caller must
    // neither delete it nor keep the pointer past that.
    QMessageBox *box = kit::question_box(notice).release();
    box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
    box->raise();
    box->activateWindow();
    return box;
}

// An empty text means there is nothing to tell. "net" and any unknown word get the last text,
// about the failed download.
QString failure_message(const QString &failure) {
    if (failure.isEmpty() || failure == QLatin1String("cancel"))
        return {};
    if (failure == QLatin1String("bad"))
        return QStringLiteral("הקובץ שירד לא עבר את בדיקת האבטחה, אז לא התקנתי אותו. נסה שוב מאוחר יותר.");
    if (failure == QLatin1String("place"))
        return QStringLiteral("התוכנה יושבת בתיקייה שאין לי הרשאה לשנות. גרור אותה ל-Applications ונסה שוב.");
    return QStringLiteral("ההורדה לא הצליחה (אין אינטרנט?). נסה שוב מ-⚙ ← כללי ← בדוק עכשיו.");
}

QString swap_message() {
    return QStringLiteral("לא הצלחתי להחליף את התוכנה בתיקייה שלה (אין הרשאה?). אפשר להוריד את הגרסה החדשה מהקישור "
                          "ששלחו לך ולגרור אותה ל-Applications.");
}

// ---- the updater ----

Updater::Updater(QCoreApplication *app) : m_app(app) {
    m_pool.setMaxThreadCount(1);
    // Button 0 is the accepting one, the first in make_offer_box; reordering the buttons there
    // changes what this means.
    ask = [](QMessageBox &box) { return kit::ask(box) == 0; };
    warn = [](const QString &text) {
        kit::Question warning{{}, text};
        warning.icon = QMessageBox::Warning;
        kit::ask(warning);
    };
    open_url = [](const QString &url) { kit::open_or_show(QUrl(url)); };
    quit = [this] {
        if (m_app)
            m_app->quit();
    };
    pid = [] { return QCoreApplication::applicationPid(); };
}

Updater::~Updater() {
    // The flag exists only once a download was started. It is set before the wait because the
    // request has no deadline, and closing would otherwise last as long as the download.
    if (m_cancelled)
        *m_cancelled = true;
    m_pool.waitForDone();
}

QProgressDialog *Updater::dialog() const { return m_dlg.get(); }

std::unique_ptr<QMessageBox> Updater::make_offer_box(const QJsonObject &rel) {
    QString info = rel.value(QStringLiteral("notes")).toString() + QStringLiteral("\n\n");
    qsizetype lead = 0;
    // Trims leading space after the separator was added, so a release without notes loses the two
    // line breaks as well and the text starts with its fixed sentence.
    while (lead < info.size() && info[lead].isSpace())
        ++lead;
    info = info.mid(lead) + QStringLiteral("העדכון לוקח פחות מדקה. ההגדרות, ההפעלה והטלגרם נשארים.");
    // Now or later; Escape is later.
    return kit::question_box(
        {{},
         QStringLiteral("יש גרסה חדשה: ") + rel.value(QStringLiteral("version")).toString(),
         info,
         {{QStringLiteral("עדכן עכשיו"), QMessageBox::AcceptRole}, {QStringLiteral("אחר כך"), QMessageBox::RejectRole}},
         0,
         1});
}

bool Updater::offer(const QJsonObject &rel) {
    std::unique_ptr<QMessageBox> box = make_offer_box(rel);
    if (!ask(*box))
        return false;
    // A record without a hash could never pass signature_ok, so it goes to the browser page like a
    // copy that may not replace itself.
    if (self_update() && !rel.value(QStringLiteral("sha256")).toString().isEmpty()) {
        start(rel);
        return true;
    }
    const QString url = rel.value(QStringLiteral("url")).toString();
    if (!url.isEmpty())
        open_url(url);
    return false;
}

void Updater::start(const QJsonObject &rel) {
    if (m_busy)
        return;
    m_busy = true;
    m_version = rel.value(QStringLiteral("version")).toString();
    // Replaces the window of an earlier run, which finish only closes; a pointer from dialog() is
    // therefore good until the next start.
    m_dlg = std::make_unique<QProgressDialog>(QStringLiteral("מוריד את הגרסה החדשה…"), QStringLiteral("ביטול"), 0, 100);
    kit::rtl_window(m_dlg.get(), kit::APP_NAME);
    m_dlg->setMinimumDuration(0);
    // The window must stay until finish closes it, whatever value the bar reaches.
    m_dlg->setAutoClose(false);
    m_dlg->setAutoReset(false);
    m_dlg->setValue(0);
    // Each run gets a fresh flag, so an earlier cancel can't stop a new download. Sharing it keeps
    // it alive for the worker and the window alike.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    m_cancelled = cancelled;
    QObject::connect(m_dlg.get(), &QProgressDialog::canceled, &m_context, [cancelled] { *cancelled = true; });
    // The carrier lives on the GUI thread; the worker keeps it alive and it is deleted there.
    std::shared_ptr<Signals> sig(new Signals, [](Signals *s) { s->deleteLater(); });
    // The worker emits while the receivers live on the GUI thread, so Qt queues these calls, and
    // finish may touch windows. Start must therefore be called on the GUI thread.
    QObject::connect(sig.get(), &Signals::progress, m_dlg.get(), &QProgressDialog::setValue);
    QObject::connect(sig.get(), &Signals::done, &m_context,
                     [this](const QString &path, const QString &failure) { finish(path, failure); });
    // The record is captured by copy because the worker outlasts this call and the caller's object
    // may be gone.
    m_pool.start([rel, cancelled, sig] {
        core::guard::call([&] {
            const Outcome out = download(rel, *cancelled, [sig](int percent) { emit sig->progress(percent); });
            emit sig->done(out.path, out.failure);
        });
    });
    m_dlg->show();
}

void Updater::finish(const QString &path, const QString &failure) {
    // Cleared before any warning opens, so every way out of here leaves the updater ready for
    // another try.
    m_busy = false;
    // Closing makes the dialog emit canceled, which sets this run's flag; the download has already
    // returned, so that changes nothing.
    if (m_dlg)
        m_dlg->close();
    if (failure == QLatin1String("cancel"))
        return;
    if (!failure.isEmpty()) {
        warn(failure_message(failure));
        return;
    }
    // The mark is written only once the script is running, and quit comes last because the script
    // waits for this very process to end.
    if (swap(path, pid())) {
        mark_updated(m_version);
        quit();
    } else {
        warn(swap_message());
    }
}

} // namespace velmora::server::updater
