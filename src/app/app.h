#pragma once
// The program's entry: the start-up guard around the shell's main.
#include <QStringList>

namespace velmora::app {

// Runs the program and returns its exit code (a failure before or after the event loop ends the
// process with exit code 1 through the start-up guard).
int run(int argc, char **argv);

// The shell's main: the data folder and the log, the single-instance rule (a second copy leaves
// the show marker and returns 0), the application object, the settings, the start-with-computer
// entry, the splash, then the shell; runs the event loop and ends the process with its code.
int shell_main(int argc, char **argv);

// The update switch: "--updated" exactly, as one of the words after the program's own.
bool is_update_switch(const QStringList &arguments);

} // namespace velmora::app
