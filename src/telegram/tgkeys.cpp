/*
 * Picks the application key to connect with and keeps the settings that influence the choice. The
 * DJ's own valid key wins outright; after it come the switched key, the main build key and the
 * spare, each passed over when its id is on the refused list. mark_bad() extends that list and
 * set_remote() replaces the switched key, so both can change what keys() answers next. Nothing is
 * cached: each call reads the settings again.
 */
#include "telegram/tgkeys.h"

#include "core/edition.h"
#include "core/settings.h"

#include <QLoggingCategory>

namespace velmora::telegram::tgkeys {

Q_LOGGING_CATEGORY(lcKeys, "velmora.telegram")

namespace {

// Empty text is refused, so a missing id never passes. Digits of other scripts count as well as
// 0-9.
bool all_digits(const QString &s) {
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c.category() != QChar::Number_DecimalDigit && c.category() != QChar::Number_Other)
            return false;
    return true;
}

// Empty text passes, so callers check the length or emptiness themselves.
bool letters_digits(const QString &s) {
    for (QChar c : s)
        if (!c.isLetterOrNumber())
            return false;
    return true;
}

// The switched key is kept scrambled so that it does not stand readable in the settings file
// (the key is also listed as a secret, so it is never logged or sent). Not a protection against
// someone who reads this code: the same bytes undo it.
const QByteArray MASK = QByteArrayLiteral("velmora-tg-switch");

// XOR is its own inverse, so this one function both scrambles and restores. The 17 mask bytes
// repeat: byte 17 meets MASK[0] again.
QByteArray xor_mask(QByteArray bytes) {
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(bytes[i] ^ MASK[i % MASK.size()]);
    return bytes;
}

// Base64 is needed because the XORed bytes need not be valid text. The "x1:" prefix marks the form
// that remote() accepts.
QString scramble(const Key &key) {
    return QStringLiteral("x1:") + QString::fromLatin1(xor_mask((key.first + u':' + key.second).toUtf8()).toBase64());
}

// A readable "id:hash", or none.
std::optional<Key> parse(const QString &text) {
    // Splits at the first colon: " 123 : abc " gives 123 and abc. A second colon would fall into
    // the hash and fail the letters-and-digits check.
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0)
        return std::nullopt;
    const QString id = text.left(colon).trimmed(), hash = text.mid(colon + 1).trimmed();
    if (!all_digits(id) || hash.isEmpty() || !letters_digits(hash))
        return std::nullopt;
    return Key{id, hash};
}

std::optional<Key> remote(const core::settings::Settings &settings) {
    const QString stored = settings.get(QStringLiteral("tg_remote_app")).to_string();
    if (!stored.startsWith(QLatin1String("x1:")))
        return std::nullopt;
    // The restored text goes through parse() again, so a damaged setting gives no key instead of a
    // garbled one.
    return parse(QString::fromUtf8(xor_mask(QByteArray::fromBase64(stored.mid(3).toLatin1()))));
}

// A build key with either half empty counts as absent.
std::optional<Key> build_key(const std::optional<std::pair<QString, QString>> &key) {
    if (!key || key->first.isEmpty() || key->second.isEmpty())
        return std::nullopt;
    return Key{key->first, key->second};
}

// Entries may be strings or numbers; both become text, so 123 and "123" name the same id.
QStringList bad_ids(const core::settings::Settings &settings) {
    QStringList ids;
    for (const core::jsonvalue::Value &v : settings.get(QStringLiteral("tg_bad_apps")).to_array())
        ids << (v.is_string() ? v.to_string() : QString::number(v.to_int()));
    return ids;
}

} // namespace

std::optional<Key> own(const core::settings::Settings &settings) {
    const QString id = settings.get(QStringLiteral("tg_api_id")).to_string().trimmed();
    const QString hash = settings.get(QStringLiteral("tg_api_hash")).to_string().trimmed();
    // A half-typed own key counts as none, and keys() then goes on to the other candidates.
    if (!all_digits(id) || hash.size() < 20 || !letters_digits(hash))
        return std::nullopt;
    return Key{id, hash};
}

bool has_app_keys(const core::edition::BuildValues &build) {
    return build_key(build.tg_app) || build_key(build.tg_spare);
}

std::optional<Key> keys(const core::settings::Settings &settings, const core::edition::BuildValues &build) {
    // Returned before the refused list is even read, so an own key is used whatever that list
    // says.
    if (std::optional<Key> mine = own(settings))
        return mine;
    const QStringList bad = bad_ids(settings);
    // The order in this list is the order of preference. Only ids are compared with the refused
    // list, so a candidate with a refused id is skipped even if its hash differs.
    for (const std::optional<Key> &candidate : {remote(settings), build_key(build.tg_app), build_key(build.tg_spare)})
        if (candidate && !bad.contains(candidate->first))
            return candidate;
    return std::nullopt;
}

void mark_bad(core::settings::Settings &settings, const Key &key) {
    if (own(settings) == key)
        return;
    QStringList bad = bad_ids(settings);
    // Keeps each refused id from being listed twice, and avoids a needless write and warning.
    if (bad.contains(key.first))
        return;
    core::jsonvalue::Array list = settings.get(QStringLiteral("tg_bad_apps")).to_array();
    list.push_back(key.first);
    settings.set(QStringLiteral("tg_bad_apps"), list);
    qCWarning(lcKeys, "telegram refused the application key %s; it is skipped from now on", qUtf8Printable(key.first));
}

bool set_remote(core::settings::Settings &settings, const QString &value, const core::edition::BuildValues &build) {
    // Must be taken before any setting changes, as the result is the difference between this and
    // the choice afterwards.
    const std::optional<Key> before = keys(settings, build);
    const QString text = value.trimmed();
    const QString lower = text.toLower();
    if (text.isEmpty() || lower == QLatin1String("off") || lower == QLatin1String("builtin")) {
        if (!settings.get(QStringLiteral("tg_remote_app")).to_string().isEmpty())
            settings.set(QStringLiteral("tg_remote_app"), QString());
    } else {
        const std::optional<Key> key = parse(text);
        // Malformed text leaves the settings untouched, so an earlier switched key stays in force.
        if (!key) {
            qCWarning(lcKeys, "tg switch in the channel description is not 'api_id:api_hash' — ignored");
            return false;
        }
        // Receiving the same key again changes nothing, so a refusal recorded for it stands. A
        // different key has its id taken off the refused list for a new try: with 111 and 222
        // refused, switching to 222 leaves only 111.
        if (remote(settings) != key) {
            settings.set(QStringLiteral("tg_remote_app"), scramble(*key));
            core::jsonvalue::Array kept;
            for (const core::jsonvalue::Value &v : settings.get(QStringLiteral("tg_bad_apps")).to_array())
                if ((v.is_string() ? v.to_string() : QString::number(v.to_int())) != key->first)
                    kept.push_back(v);
            settings.set(QStringLiteral("tg_bad_apps"), kept);
        }
    }
    const std::optional<Key> after = keys(settings, build);
    // A stored switch need not change the outcome: while the DJ has an own key, before and after
    // are equal and the answer is false.
    if (after == before)
        return false;
    qCInfo(lcKeys, "telegram app key switched by the owner: %s → %s", qUtf8Printable(describe(before)),
           qUtf8Printable(describe(after)));
    return true;
}

QString describe(const std::optional<Key> &key) {
    return key ? QStringLiteral("app ") + key->first : QStringLiteral("none");
}

} // namespace velmora::telegram::tgkeys
