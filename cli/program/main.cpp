// CorvCLI: administers the configuration database from the command line, one command per run.
#include <iostream>
#include <string>
#include <vector>

#include "cli/CorvCLI.h"

int main(int argc, char** argv) {
  const std::vector<std::string> Params(argv + (argc > 0 ? 1 : 0), argv + argc);
  corvane::cli::HidePasswordArguments(argc, argv);
  return corvane::cli::RunCorvCLI(Params, std::cout, std::cin);
}
