#pragma once
// Looks at the disk that may hang (a sleeping disk, a network share that stopped answering), run
// off the calling thread with a time limit; an answer that does not come in time counts as a
// fixed one chosen by the caller.
//
// A look runs on the global pool: it must touch nothing but its path. A look of the same kind and
// path that still runs is joined, not started again, and only the rest of its limit, counted from
// when it started, is waited for; a dead share therefore cannot pile up looks. A look that never
// ends keeps its pool thread.
#include <QObject>
#include <QString>
#include <QVariant>

#include <chrono>
#include <functional>

namespace velmora::core::in_time {

// A look at the disk: path -> answer (an invalid QVariant: no answer).
using Test = std::function<QVariant(const QString &path)>;

// Blocks the calling thread (never the GUI thread) until test(path) answers or `limit` has passed
// since that look started: the answer, or `late` when none came in time, the test failed (logged
// as "folder check") or it answered nothing.
QVariant wait(const QString &kind, const Test &test, const QString &path, const QVariant &late,
              std::chrono::milliseconds limit);

// The same without blocking: done gets the answer, or `late`, on the GUI thread; it never runs
// once context is gone, and it runs once (the first of the answer and the limit wins).
void probe(QObject *context, const QString &kind, const Test &test, const QString &path, const QVariant &late,
           std::chrono::milliseconds limit, std::function<void(const QVariant &)> done);

} // namespace velmora::core::in_time
