// The child of the crash-injection test: writes one song's tags through the safety net and is
// killed at a chosen step of the write.
//   hebrew_crash_child <song> <step> <nth> <tear> <title>
// step: copy, journal, mid, after, none. nth: at which arrival at the step to die (a WAV file
// reaches "mid" twice: before its ID3 save and halfway through rewriting its INFO list). tear:
// at "mid", damage the song first as an interrupted in-place write would (0 none, 1 cut short,
// 2 a block overwritten).
#include "hebrew/hebtag_write.h"

#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstdlib>

using namespace velmora;

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 6)
        return 2;
    const QString song = args[1], at = args[2];
    const int nth = args[3].toInt(), tear = args[4].toInt();
    const QString title = args[5];
    const std::pair<const char *, hebrew::hebtag::WriteStep> steps[] = {
        {"copy", hebrew::hebtag::WriteStep::CopyMade},
        {"journal", hebrew::hebtag::WriteStep::JournalWritten},
        {"mid", hebrew::hebtag::WriteStep::MidWrite},
        {"after", hebrew::hebtag::WriteStep::TagsWritten}};
    int seen = 0;
    hebrew::hebtag::set_step_hook_for_test([&](hebrew::hebtag::WriteStep s, const QString &path) {
        for (const auto &[name, step] : steps)
            if (at == QLatin1String(name) && s == step && ++seen == nth) {
                if (s == hebrew::hebtag::WriteStep::MidWrite && tear != 0) {
                    QFile f(path);
                    if (f.open(QIODevice::ReadWrite)) {
                        const qint64 size = f.size();
                        if (tear == 1) {
                            f.resize(size / 2);
                        } else {
                            f.seek(size / 3);
                            f.write(QByteArray(int(std::min<qint64>(4096, size / 3)), '\x5a'));
                        }
                        f.flush();
                    }
                }
                std::raise(SIGKILL);
            }
    });
    try {
        hebrew::hebtag::write_song(song, {{title, QStringLiteral("אמן בדיקה"), {}}, false});
    } catch (const std::exception &) {
        return 3;
    }
    return 0;
}
