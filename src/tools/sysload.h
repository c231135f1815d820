#pragma once
// What loads the computer during a set, and which programs may safely be closed to make room for
// the DJ software: the report of one check and what it may offer (the check itself is
// tools/sysload_sampler.h, closing a program tools/sysload_close.h).
#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

Q_DECLARE_LOGGING_CATEGORY(lcSysload)

namespace velmora::tools::sysload {

// Logical processors the system reports, at least 1.
int CORES();
// Lower-case words and phrases of programs never offered for closing (DJ, audio, security, system).
const QStringList &PROTECTED();
// Lower-case words of programs that load a computer much (browsers, chat, sync clients, ...).
const QStringList &KNOWN_HEAVY();

// Why a program is not offered for closing.
inline const QString WHY_PROTECTED = QStringLiteral("מוגן (תוכנת תקלוט / שמע / אבטחה / מערכת)");
inline const QString WHY_BACKGROUND = QStringLiteral("רץ ברקע בלי חלון");
inline const QString WHY_SYSTEM = QStringLiteral("חלק מהמערכת");

// One program of a report: every process grouped under one key.
struct App {
    QString name;
    double cpu = 0.0;    // percent of the whole computer (all cores together make 100)
    double mem_mb = 0.0; // MB of 1,048,576 bytes
    QList<qint64> pids;
    QList<quint64> starts; // when each process of `pids` started (Linux): a reused pid is not it
    bool closable = false;
    QString why_not;
    QString key; // what the processes are grouped by and the program is found again by

    // Closable and heavy enough to be offered: 3 % of the processor or 800 MB.
    bool suggest() const { return closable && (cpu >= 3.0 || mem_mb >= 800.0); }
};

struct Report {
    double cpu_total = 0.0;
    double mem_total_mb = 0.0;
    double mem_free_mb = 0.0;
    bool on_battery = false;
    bool low_power = false;
    QList<App> apps;
    double dj_cpu = 0.0;
    QString error; // empty when the check worked

    // The programs to offer for closing: heavy ones first, then by processor use; at most 8.
    QList<App> suggestions() const;
    // The grade of the headline: "ok", "busy" or "high".
    QString level() const;
};

// Whether a program must never be offered for closing (name and the path it runs from).
bool is_protected(const QString &name, const QString &path);
// Whether the name names DJ software.
bool is_dj(const QString &name);

} // namespace velmora::tools::sysload
