// One run of the command-line program: the help screen, or the administrator's credentials,
// one of the ten commands and its one result line.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace corvane::cli {

// Params: the program's parameters, its own path excluded. Lines go to Out; passwords given
// as "-" are read from In. Returns the exit code.
int RunCorvCLI(const std::vector<std::string>& Params, std::ostream& Out, std::istream& In);

// Overwrites the values of the password options (-p, -password, -userpwd, -pkpass, -smtppass)
// in the process's own argument strings, so other users no longer read them in
// /proc/<pid>/cmdline. Call once the parameters have been copied.
void HidePasswordArguments(int argc, char** argv);

}  // namespace corvane::cli
