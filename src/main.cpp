/*
 * Hands the arguments to the application; its result is the exit code.
 */
#include "app/app.h"

int main(int argc, char **argv) { return velmora::app::run(argc, argv); }
