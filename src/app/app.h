#pragma once
// The program's entry: the start-up guard around the application's main.
namespace velmora::app {

// Runs the program and returns its exit code (a failure before or after the event loop ends the
// process with exit code 1 through the start-up guard).
int run(int argc, char **argv);

// The application's main: creates the data folder and the log, installs the failure handlers,
// makes the application object, loads the settings and runs the event loop.
int shell_main(int argc, char **argv);

} // namespace velmora::app
