/*
 * Turns Traktor's history files and the sets from a callback into sequences of path keys, and
 * counts from them which songs followed or stood near one another. A reload first lists the
 * sources and compares a cheap stamp, so unchanged history costs no parsing. When the stamp
 * differs, the sets are parsed into local variables, handed to the table builder and then recorded
 * with today's songs and the new stamp. The row lookups read what the last build left.
 */
#include "search/history.h"

#include "library/collections.h"
#include "library/traktor/nml.h"
#include "search/codepoints.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcHistory, "velmora.history")

namespace velmora::search::history {

namespace {

// Shared empty rows, so that the const lookups can return a reference for an absent key without
// inserting into the tables.
const library::OrderedMap<int> EMPTY_AFTER;
const library::OrderedMap<double> EMPTY_NEAR;

// The plays of one Traktor history document, as path keys in order with repeats collapsed.
QStringList read_traktor_set(const QByteArray &xml, const library::DriveLabels &labels) {
    QStringList seq;
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.constData(), size_t(xml.size())))
        return seq; // not well-formed: skipped
    // Entries are taken at any depth; the checks below drop those that lack either child element
    // or are not marked as played in public.
    const auto entries = doc.select_nodes("//ENTRY");
    for (const pugi::xpath_node &n : entries) {
        const pugi::xml_node entry = n.node();
        const pugi::xml_node pk = entry.child("PRIMARYKEY");
        const pugi::xml_node ext = entry.child("EXTENDEDDATA");
        if (!pk || !ext)
            continue;
        if (std::strcmp(ext.attribute("PLAYEDPUBLIC").value(), "1") != 0)
            continue;
        const QString dur_text = QString::fromUtf8(ext.attribute("DURATION").value()).trimmed();
        double duration = 0.0;
        if (!dur_text.isEmpty()) {
            bool ok = false;
            duration = dur_text.toDouble(&ok);
            if (!ok)
                continue;
        }
        // Written as a negation so that a NaN duration is dropped too. A missing duration stays 0
        // and is dropped; exactly 30 seconds counts.
        if (!(duration >= MIN_SECONDS))
            continue;
        const std::optional<QString> path =
            library::nml_key_to_path(QString::fromUtf8(pk.attribute("KEY").value()), labels);
        if (!path || path->isEmpty())
            continue;
        const QString key = library::path_key(*path);
        // Only neighbours collapse: A A B A gives A B A. Entries skipped above leave no gap, so A,
        // a play too short to count, A gives a single A.
        if (seq.isEmpty() || seq.last() != key)
            seq << key;
    }
    return seq;
}

} // namespace

std::optional<QString> history_dir() {
    const std::optional<QString> collection = library::find_collection();
    if (!collection)
        return std::nullopt;
    // The path is built without checking that the folder exists; the reload does that before
    // listing it.
    return QFileInfo(*collection).dir().filePath(QStringLiteral("History"));
}

// The reload calls use_traktor without testing it, so an empty function is replaced by one that
// says yes. An empty extra_sets may stay, as it is tested before the call.
History::History(ExtraSets extra, std::function<bool()> traktor)
    : extra_sets(std::move(extra)), use_traktor(traktor ? std::move(traktor) : [] { return true; }) {}

// The reference points into the table or at the shared empty row; one into the table must not be
// kept across a rebuild.
const library::OrderedMap<int> &History::after_row(const QString &key) const {
    const auto it = after.constFind(key);
    return it == after.constEnd() ? EMPTY_AFTER : *it;
}

const library::OrderedMap<double> &History::near_row(const QString &key) const {
    const auto it = near.constFind(key);
    return it == near.constEnd() ? EMPTY_NEAR : *it;
}

void History::reload_if_changed() {
    const std::optional<QString> dir = use_traktor() ? history_dir() : std::nullopt;
    QStringList files;
    if (dir && QFileInfo(*dir).isDir()) {
        QDir d(*dir);
        d.setFilter(QDir::Files | QDir::Hidden);
        d.setNameFilters({QStringLiteral("history_*.nml")});
        d.setSorting(QDir::Unsorted);
        // Name filters ignore letter case unless told otherwise.
        d.setFilter(d.filter() | QDir::CaseSensitive);
        for (const QString &name : d.entryList())
            files << d.filePath(name);
        // The listing is unsorted, so sorting here keeps the order of the sets independent of the
        // file system.
        std::sort(files.begin(), files.end(),
                  [](const QString &a, const QString &b) { return search::compare_code_points(a, b) < 0; });
    }

    QList<library::HistorySet> extra;
    if (extra_sets) {
        try {
            // A callback that throws counts as having no extra sets, and Traktor's files are still
            // read.
            extra = extra_sets();
        } catch (const std::exception &e) {
            qCCritical(lcHistory, "history: extra sets: %s", e.what());
            extra.clear();
        } catch (...) {
            qCCritical(lcHistory, "history: extra sets: unknown failure");
            extra.clear();
        }
    }

    if (files.isEmpty() && extra.isEmpty()) {
        // Without a stamp nothing was loaded by a reload, so tables filled by calling _build
        // directly are left alone.
        if (stamp) {
            stamp.reset();
            sets.clear();
            after.clear();
            near.clear();
            plays.clear();
            today.clear();
        }
        return;
    }

    Stamp fresh{files.size(), 0.0, extra.size(), 0};
    for (const QString &f : files) {
        const QFileInfo info(f);
        if (!info.exists())
            throw std::runtime_error("history file vanished: " + f.toStdString());
        fresh.newest = std::max(fresh.newest, double(info.lastModified().toMSecsSinceEpoch()) / 1000.0);
    }
    for (const library::HistorySet &s : extra)
        fresh.paths += s.paths.size();
    if (stamp && *stamp == fresh)
        return;

    // Drive labels matter only for Windows collections; none are read here.
    const library::DriveLabels labels;
    const QDate date = now().date();
    // The quotes keep letters literal: an unquoted d after dd would make ddd, the short day name.
    const QString prefix = date.toString(QStringLiteral("'history_'yyyy'y'MM'm'dd'd'"));
    const QString iso = date.toString(Qt::ISODate);
    const QString iso_digits = QString(iso).remove(u'-');
    const QString iso_slashes = QString(iso).replace(u'-', u'/');

    // Everything is gathered in locals first. If a file fails to open, the exception leaves the
    // tables and the old stamp in place, and the next call tries again.
    QSet<QString> played_today;
    QList<QStringList> new_sets;
    for (const QString &f : files) {
        QFile file(f);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read history file " + f.toStdString() + ": " +
                                     file.errorString().toStdString());
        const QStringList seq = read_traktor_set(file.readAll(), labels);
        if (seq.isEmpty())
            continue;
        new_sets << seq;
        if (QFileInfo(f).fileName().startsWith(prefix))
            played_today.unite(QSet<QString>(seq.begin(), seq.end()));
    }
    for (const library::HistorySet &s : extra) {
        QStringList seq;
        for (const QString &p : s.paths) {
            const QString key = library::path_key(p);
            if (seq.isEmpty() || seq.last() != key)
                seq << key;
        }
        if (seq.isEmpty())
            continue;
        new_sets << seq;
        // The set's name may carry the date with dashes, without separators or with slashes,
        // anywhere in it.
        if (s.name.contains(iso) || s.name.contains(iso_digits) || s.name.contains(iso_slashes))
            played_today.unite(QSet<QString>(seq.begin(), seq.end()));
    }

    _build(std::move(new_sets));
    today = std::move(played_today);
    stamp = fresh;

    qint64 total = 0;
    for (int n : std::as_const(plays))
        total += n;
    qCInfo(lcHistory, "history: %d sets, %lld plays, %d tracks", int(sets.size()), total, int(plays.size()));
}

void History::_build(QList<QStringList> new_sets) {
    QHash<QString, library::OrderedMap<int>> new_after;
    QHash<QString, library::OrderedMap<double>> new_near;
    QHash<QString, int> new_plays;
    for (const QStringList &seq : new_sets) {
        const qsizetype n = seq.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QString &a = seq[i];
            ++new_plays[a];
            // Sequences from the reload hold no equal neighbours, but a direct caller's may; a
            // song never counts as following itself.
            if (i + 1 < n && seq[i + 1] != a)
                ++new_after[a][seq[i + 1]];
            auto &row = new_near[a];
            // Neighbours weigh 1 over their distance, up to WINDOW places either way and clamped
            // to the set's ends. In A B C, A gets 1.0 for B and 0.5 for C; in A B A, B gets 2.0
            // for A, once from each side.
            for (qsizetype j = std::max<qsizetype>(0, i - WINDOW); j <= std::min(n - 1, i + WINDOW); ++j) {
                if (seq[j] != a)
                    row[seq[j]] += 1.0 / double(std::abs(i - j));
            }
            // Taking the reference above created the row, so a song without neighbours, as in a
            // set of one, would otherwise leave an empty one behind.
            if (row.empty())
                new_near.remove(a);
        }
    }
    sets = std::move(new_sets);
    after = std::move(new_after);
    near = std::move(new_near);
    plays = std::move(new_plays);
}

} // namespace velmora::search::history
