#pragma once
// A program the test starts for itself (a window posing as a DJ program, a tray host, a copy of
// DJ Velmora) and ends when it goes out of scope.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace velmora::test {

class ChildProcess {
public:
    ChildProcess() = default;
    // Ends the program if it still runs (see stop).
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Before start: the program's environment (the test's own by default).
    void set_environment(const QProcessEnvironment &env) { m_proc.setProcessEnvironment(env); }
    // Before start: what the program prints goes to the test's own output instead of being read
    // as lines; with errors_only, its standard output is still read.
    void forward_output(bool errors_only = false);

    // Starts the program; false when it did not start within ms.
    bool start(const QString &program, const QStringList &args = {}, int ms = 5000);

    // Waits, running the event loop, for the next line the program prints that starts with prefix
    // and returns it; lines before it are passed over. None when the time runs out or the program
    // ends first.
    std::optional<QString> wait_line(const QString &prefix, int ms = 5000);
    // Every line printed so far, whitespace trimmed.
    QStringList lines();

    bool running() const { return m_proc.state() != QProcess::NotRunning; }
    qint64 pid() const { return m_proc.processId(); }
    bool wait_finished(int ms) { return m_proc.waitForFinished(ms); }
    int exit_code() const { return m_proc.exitCode(); }
    QProcess::ExitStatus exit_status() const { return m_proc.exitStatus(); }

    // Closes the program's input and asks it to end; kills it when it has not ended after 3 s.
    void stop();
    // Kills it at once and waits for its end.
    void kill();

private:
    void read_lines();

    QProcess m_proc;
    QStringList m_lines;
    qsizetype m_taken = 0; // lines before this one were passed by wait_line
};

} // namespace velmora::test
