// Corvane_Console: the management console of the Corvane server.
#include "console/ConsoleApp.h"

int main(int argc, char** argv) { return corvane::console::RunConsole(argc, argv); }
