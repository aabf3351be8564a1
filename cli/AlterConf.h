// The settings command: changes the settings row of the configuration database and the
// server's host key from the options given, and restarts the service after a change of the
// binding or of the host key so that the server takes it over.
#pragma once

namespace corvane::cli {

class TCLIRun;

void AlterConf(TCLIRun& Run);

}  // namespace corvane::cli
