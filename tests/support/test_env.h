#pragma once
// Shared helpers for the test programs: a private home folder, the sample files, the X display.
#include <QString>
#include <QTemporaryDir>
#include <QByteArray>
#include <memory>

namespace velmora::test {

// Folder of the shared sample files (DJ programs' formats, tagged audio). Read in place, never copied.
QString samples_dir();
// Empty when samples_dir()/sub holds files; else the line a test that reads them skips with.
QString missing_samples(const QString &sub);
// Root of the source tree (for assets and fixtures).
QString source_dir();
// True when the program runs on the private X display that ./dev test starts.
bool on_x_display();

// Points HOME and the XDG folders at a fresh temporary folder for its lifetime and puts the old
// values back afterwards. The test program already runs inside one; use this where a test needs
// a home of its own.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome &) = delete;
    TempHome &operator=(const TempHome &) = delete;
    QString path() const { return m_dir.path(); }
    QString data_home() const;   // $XDG_DATA_HOME
    QString config_home() const; // $XDG_CONFIG_HOME

private:
    QTemporaryDir m_dir;
    std::vector<std::pair<QByteArray, QByteArray>> m_saved;
};

// Sets one environment variable for a scope (unset when value is null).
class ScopedEnv {
public:
    ScopedEnv(const char *name, const QByteArray &value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    QByteArray m_name, m_old;
    bool m_had;
};

// Points HOME and XDG_* at fresh folders under root (used by the test main and by TempHome).
void point_home_at(const QString &root);

// Permission bits of a file or folder (links followed), 0 when it does not exist.
unsigned mode_of(const QString &path);

} // namespace velmora::test

// Skips the test, saying which folder it needs, where the shared sample files are not beside the
// sources (a clone of its own). What the samples show is also shown by the tests' own fixtures.
#define VELMORA_NEEDS_SAMPLES(sub)                                                                                     \
    if (const QString velmora_missing_ = ::velmora::test::missing_samples(QStringLiteral(sub));                        \
        !velmora_missing_.isEmpty())                                                                                   \
    GTEST_SKIP() << velmora_missing_.toStdString()
