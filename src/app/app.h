#pragma once
// The application's entry; the shell's main lives here until the shell itself lands.
namespace velmora::app {
int run(int argc, char **argv);
}
