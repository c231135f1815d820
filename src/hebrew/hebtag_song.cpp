// One song's Hebrew: which way it is written, and the change to the Traktor form and back, each
// behind the safety net, then the registry, then (when asked) the Traktor queue.
#include "hebrew/hebtag_song.h"

#include "hebrew/hebtag_p.h"
#include "hebrew/hebtag_registry.h"
#include "hebrew/hebtag_write.h"

#include "text/textutil.h"

#include <QFileInfo>

namespace velmora::hebrew::hebtag {

namespace {

// The file name stands in for a missing title, and for a missing artist only when the title was
// missing too; the album is never filled. With empty tags, "03 - A - B.mp3" gives artist "A" and
// title "B", while a song that has a title but no artist keeps its artist empty.
Names filled_from_name(Names n, const QString &name) {
    if (n.title.isEmpty()) {
        const auto [artist, title] = from_filename(name);
        n.title = title;
        if (n.artist.isEmpty())
            n.artist = artist;
    }
    return n;
}

// Each name is judged against `ref` on its own, so one already in the Traktor form passes
// unchanged while the others are flipped.
Names traktor_form(const Names &n, const QString &ref) {
    return {to_traktor(n.title, ref), to_traktor(n.artist, ref), to_traktor(n.album, ref)};
}

} // namespace

QString state(const QString &path) {
    // The registry and the tags as one write left them both.
    detail::SongLock lock(path);
    // The registry answers before the tags are read: a song recorded there is "reversed" whatever
    // its names look like now.
    if (was_reversed(path))
        return QStringLiteral("reversed");
    const Names n = read_names(path);
    QStringList hebrew;
    for (const QString &v : {n.title, n.artist, n.album})
        if (text::has_hebrew(v))
            hebrew << v;
    if (hebrew.isEmpty())
        return text::has_hebrew(QFileInfo(path).fileName()) ? QStringLiteral("normal") : QString();
    const QString ref = ref_text(path);
    // One Hebrew name that to_traktor would still change makes the whole song "normal"; "reversed"
    // needs all of them to come back unchanged.
    for (const QString &v : std::as_const(hebrew))
        if (to_traktor(v, ref) != v)
            return QStringLiteral("normal");
    return QStringLiteral("reversed");
}

std::optional<std::pair<QString, QString>> invert_file(const QString &path, bool traktor, const QString &name_arg) {
    const QString name = name_arg.isEmpty() ? path : name_arg;
    // The song's write and its registry entry go together: no other writer of it in between.
    detail::SongLock lock(name);
    if (was_reversed(name))
        return std::nullopt;
    const QString kind = kind_of(name);
    // Tags are read from and written to `path`, while the lock, kind, reference text, registry and
    // queue go by `name`, so a temporary download is recorded under its final name.
    const Names read = read_names(path, kind);
    const Names next = traktor_form(filled_from_name(read, name), ref_text(name));
    if (!next.any_hebrew())
        return std::nullopt;
    try {
        // With `exact` false an empty name leaves the file's own field alone instead of erasing
        // it.
        write_song(path, {next, false}, kind);
    } catch (const std::exception &e) {
        qCCritical(lcHebtag, "hebrew tags %s\n%s", qUtf8Printable(name), e.what());
        throw;
    }
    // Reached only when write_song did not throw, so a failed write leaves no registry entry and
    // queues nothing.
    set_registry(name, detail::triple(next));
    if (traktor)
        queue_for_traktor(name, next);
    qCInfo(lcHebtag, "hebrew reversed for Traktor: %s -> '%s' / '%s'", qUtf8Printable(QFileInfo(name).fileName()),
           qUtf8Printable(next.artist), qUtf8Printable(next.title));
    return std::pair{next.title, next.artist};
}

std::optional<Change> restored_change(const QString &path) {
    const Names old = read_names(path);
    const QString ref = ref_text(path);
    const std::optional<Entry> entry = registry_entry(path);
    // Three cases for Hebrew text: an entry without names vouches for every field, an entry with
    // names only for text it holds, and anything else is judged by its look.
    auto back = [&](const QString &text) -> QString {
        if (text.isEmpty() || !text::has_hebrew(text))
            return text;
        if (entry && (!entry->has_value() || (*entry)->contains(text)))
            return untraktor(text);
        // Text that to_traktor leaves alone is already in the Traktor form and is flipped back;
        // text it would change reads normally and stays.
        return to_traktor(text, ref) == text ? untraktor(text) : text;
    };
    const Names next{back(old.title), back(old.artist), back(old.album)};
    if (next == old)
        return std::nullopt;
    return Change{old, next};
}

bool restore_file(const QString &path, bool traktor) {
    detail::SongLock lock(path);
    const std::optional<Change> change = restored_change(path);
    if (!change) {
        // Nothing needs rewriting, but an entry left behind would still mark the song as reversed,
        // so it is dropped.
        if (registry_entry(path))
            set_registry(path, std::nullopt);
        return false;
    }
    try {
        write_song(path, {change->new_names, false});
    } catch (const std::exception &e) {
        qCCritical(lcHebtag, "hebrew restore %s\n%s", qUtf8Printable(path), e.what());
        throw;
    }
    set_registry(path, std::nullopt);
    if (traktor)
        queue_for_traktor(path, change->new_names);
    qCInfo(lcHebtag, "hebrew restored: %s -> '%s' / '%s'", qUtf8Printable(QFileInfo(path).fileName()),
           qUtf8Printable(change->new_names.artist), qUtf8Printable(change->new_names.title));
    return true;
}

std::optional<Change> reversed_change(const QString &path) {
    if (was_reversed(path))
        return std::nullopt;
    const Names old = read_names(path);
    const Names next = traktor_form(filled_from_name(old, path), ref_text(path));
    // Names equal to the present ones give no change here, whereas invert_file still writes and
    // registers them.
    if (!next.any_hebrew() || next == old)
        return std::nullopt;
    return Change{old, next};
}

} // namespace velmora::hebrew::hebtag
