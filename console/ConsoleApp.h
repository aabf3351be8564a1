// The console's program start: one console per desktop, the skin, the main window.
#pragma once

namespace corvane::console {

inline constexpr char ConsoleInstanceName[] = "Corvane_Console";

// Runs the console; a second start brings the running console to the front and returns 0.
int RunConsole(int argc, char** argv);

}  // namespace corvane::console
