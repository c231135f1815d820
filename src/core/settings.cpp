/*
 * Keeps the settings as one immutable map behind an atomic pointer and mirrors it to disk as JSON.
 * Construction starts from the defaults, lays the main file or else its backup over them, and
 * rewrites the other file of the pair. After that a change copies the map, swaps the pointer and
 * saves, all under one lock, while readers take whichever map is current. A flag set during
 * construction makes the next write to the main file move the old one aside first.
 */
#include "core/settings.h"

#include "core/fileio.h"
#include "core/log.h"
#include "core/paths.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace velmora::core::settings {

using core::jsonvalue::Array;

QString PATH() { return core::paths::data_file(QStringLiteral("settings.json")); }
QString BACKUP() { return PATH() + QStringLiteral(".bak"); }

// Built on the first call and kept until the program ends, so the reference stays valid. The order
// here becomes the key order of the written file, because merge() and set() replace a known key in
// its place.
const Object &DEFAULTS() {
    static const Object table{
        {QStringLiteral("deck_a"), nullptr},
        {QStringLiteral("deck_b"), nullptr},
        {QStringLiteral("prep_pos"), nullptr},
        {QStringLiteral("rb_tag_key"), "alt+l"},
        {QStringLiteral("rb_tag_key_mac"), "ctrl+l"},
        {QStringLiteral("rb_tag_ready"), false},
        {QStringLiteral("auto_positions"), true},
        {QStringLiteral("pinned"), false},
        {QStringLiteral("swap"), false},
        {QStringLiteral("tg_api_id"), ""},
        {QStringLiteral("tg_api_hash"), ""},
        {QStringLiteral("tg_remote_app"), ""},
        {QStringLiteral("tg_bad_apps"), Array{}},
        {QStringLiteral("tg_login"), ""},
        {QStringLiteral("tg_download_dir"), ""},
        {QStringLiteral("tg_chat_id"), nullptr},
        {QStringLiteral("tg_chat_title"), ""},
        {QStringLiteral("tg_chats"), Array{}},
        {QStringLiteral("tg_days_back"), 1095},
        {QStringLiteral("tg_days_back_chat"), Object{}},
        {QStringLiteral("broadcast_port"), 28551},
        {QStringLiteral("sp_client_id"), ""},
        {QStringLiteral("sp_refresh_token"), ""},
        {QStringLiteral("yt_api_key"), ""},
        {QStringLiteral("popup_size"), nullptr},
        {QStringLiteral("heb_invert"), "ask"},
        {QStringLiteral("auto_start"), true},
        {QStringLiteral("splash"), true},
        {QStringLiteral("update_seen"), ""},
        {QStringLiteral("report_id"), ""},
        {QStringLiteral("report_tech"), true},
        {QStringLiteral("heb_rekordbox_asked"), false},
        {QStringLiteral("privacy_seen"), ""},
        {QStringLiteral("tg_terms"), nullptr},
        {QStringLiteral("ocr_offered"), false},
        {QStringLiteral("now_source"), "auto"},
        {QStringLiteral("learned_spots"), Object{}},
        {QStringLiteral("hotkey"), "ctrl+space"},
        {QStringLiteral("hotkey_on"), true},
        {QStringLiteral("dj_key"), "tab"},
        {QStringLiteral("dj_key_on"), true},
        {QStringLiteral("mac_welcome_seen"), false},
        {QStringLiteral("popup_pos"), nullptr},
        {QStringLiteral("traktor_folder"), ""},
        {QStringLiteral("rb_xml"), ""},
        {QStringLiteral("sources_off"), Array{}},
    };
    return table;
}

// Matches exact names, so a new key that holds a secret has to be added here as well as to the
// defaults.
bool is_secret(const QString &key) {
    return key == QLatin1String("tg_api_hash") || key == QLatin1String("tg_remote_app") ||
           key == QLatin1String("sp_refresh_token") || key == QLatin1String("yt_api_key");
}

Settings::Settings() : Settings(PATH()) {}

Settings::Settings(const QString &path) : m_path(path), m_data(std::make_shared<const Object>(DEFAULTS())) {
    // A link (or a pipe) in the file's place is set aside and counts as a damaged file: the backup
    // is used.
    const bool planted = core::fileio::set_aside_planted(m_path);
    // A good main file refreshes the backup at once. The backup's path differs from m_path, so
    // this save skips the set-aside step.
    if (std::optional<Object> main = read(m_path)) {
        merge(*main);
        save(m_path + QStringLiteral(".bak"));
        return;
    }
    // planted is tested as well because a link that was set aside leaves no file at the path,
    // which would otherwise look like a first start.
    if (!planted && !QFileInfo::exists(m_path))
        return; // first start: defaults, nothing written
    // A file of exactly the limit still counts as readable: 4,194,304 bytes pass, 4,194,305 are
    // too large.
    const bool too_large = QFileInfo(m_path).size() > MAX_FILE_BYTES;
    std::optional<Object> backup = read(m_path + QStringLiteral(".bak"));
    qCCritical(core::log::lcVelmora, "settings file damaged; backup %s", backup ? "used" : "missing");
    // A file too large to read may still hold the DJ's settings: it is kept aside even when the
    // backup takes its place.
    m_damaged = too_large || !backup;
    // If the file was too large, save() moves it aside before writing the backup's values; a
    // smaller damaged file is simply replaced. Without a backup nothing is written now, and the
    // file stays in place until the first set().
    if (backup) {
        merge(*backup);
        save(m_path);
    }
}

void Settings::merge(const Object &from) {
    auto merged = std::make_shared<Object>(*snapshot());
    // Keys that the defaults table does not know are appended after it, so they survive the next
    // save.
    for (const auto &[key, value] : from)
        merged->insert(key, value);
    m_data.store(std::move(merged));
}

Value Settings::get(const QString &key) const {
    const std::shared_ptr<const Object> data = snapshot();
    if (const Value *v = data->find(key))
        return *v;
    // The map starts from the defaults and no key is ever taken out, so a key missing there is an
    // unknown one and reads as null.
    return DEFAULTS().value(key);
}

bool Settings::set(const QString &key, const Value &value) {
    // Held over the copy, the swap and the save, so two threads cannot start from the same map and
    // lose one change. save() locks again, which is why the mutex is recursive.
    QMutexLocker lock(&m_lock);
    auto next = std::make_shared<Object>(*snapshot());
    next->insert(key, value);
    m_data.store(std::move(next));
    return save(m_path);
}

std::optional<Object> Settings::read(const QString &path) {
    QFile file(path);
    if (!core::fileio::open_private(file, QIODevice::ReadOnly))
        return std::nullopt;
    if (file.size() > MAX_FILE_BYTES) {
        qCWarning(core::log::lcVelmora, "settings file %s is %lld bytes, more than a settings file holds; not read",
                  qUtf8Printable(QFileInfo(path).fileName()), qlonglong(file.size()));
        return std::nullopt;
    }
    const std::optional<Value> v = core::jsonvalue::parse(file.readAll());
    // An empty object counts as unreadable: a file holding just {} leads to the backup.
    if (!v || !v->is_object() || v->object()->empty())
        return std::nullopt;
    return *v->object();
}

bool Settings::save(const QString &path) {
    QMutexLocker lock(&m_lock);
    if (path.isEmpty()) {
        qCCritical(core::log::lcVelmora, "settings not saved\nno data folder");
        return false;
    }
    if (m_damaged && path == m_path) {
        // The file could not be read and no backup held its values: keep it aside for the user
        // instead of writing over it.
        const QString aside = m_path + QStringLiteral(".damaged");
        // On failure m_damaged stays set, so the next save tries the move again instead of writing
        // over the file.
        if (!core::fileio::set_aside(m_path)) {
            qCCritical(core::log::lcVelmora, "settings not saved\ncannot move the damaged file aside: %s",
                       std::strerror(errno));
            return false;
        }
        qCWarning(core::log::lcVelmora, "damaged settings file kept as %s",
                  qUtf8Printable(QFileInfo(aside).fileName()));
        m_damaged = false;
    }
    // The lock stays held through the retries: another set() waits for them, get() does not.
    core::fileio::WriteOptions options;
    options.owner_only = true;
    options.rename_tries = 10;
    options.pause_ms = 30;
    const core::fileio::WriteResult result =
        core::fileio::write_file(path, core::jsonvalue::write(Value(*snapshot())), options);
    switch (result.status) {
    case core::fileio::WriteStatus::Ok: return true;
    case core::fileio::WriteStatus::Refused:
        qCCritical(core::log::lcVelmora, "settings not saved: the file is held by another program");
        return false;
    case core::fileio::WriteStatus::Failed:
        qCCritical(core::log::lcVelmora, "settings not saved\n%s", qUtf8Printable(result.error));
        return false;
    }
    return false;
}

} // namespace velmora::core::settings
