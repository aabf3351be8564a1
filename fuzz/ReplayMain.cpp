// The main of a fuzz target in test builds: runs the target's entry point once on each file
// given and on each file under each folder given (in name order), as libFuzzer runs inputs it
// is handed. A crash or sanitizer report ends the run; nothing to run is an error too, so a
// missing or emptied seed folder cannot pass.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> Inputs(int argc, char** argv) {
  std::vector<fs::path> Files;
  for (int i = 1; i < argc; ++i) {
    const fs::path Argument(argv[i]);
    if (!fs::is_directory(Argument)) {
      Files.push_back(Argument);
      continue;
    }
    const size_t First = Files.size();
    for (const fs::directory_entry& Entry : fs::recursive_directory_iterator(Argument))
      if (Entry.is_regular_file()) Files.push_back(Entry.path());
    std::sort(Files.begin() + static_cast<std::ptrdiff_t>(First), Files.end());
  }
  return Files;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<fs::path> Files = Inputs(argc, argv);
  if (Files.empty()) {
    std::cerr << "usage: " << argv[0] << " FILE|FOLDER...: no inputs to run\n";
    return 2;
  }
  for (const fs::path& File : Files) {
    // Exactly the input's size on the heap (never null, as libFuzzer hands it), so a read past
    // its end is reported.
    std::error_code Error;
    const size_t Size = fs::file_size(File, Error);
    std::unique_ptr<uint8_t[]> Data;
    std::ifstream Stream(File, std::ios::binary);
    if (!Error) {
      Data = std::make_unique<uint8_t[]>(Size);
      Stream.read(reinterpret_cast<char*>(Data.get()), static_cast<std::streamsize>(Size));
    }
    if (Error || !Stream) {
      std::cerr << "cannot read " << File.string() << '\n';
      return 1;
    }
    std::cerr << "Running " << File.string() << " (" << Size << " bytes)\n";
    LLVMFuzzerTestOneInput(Data.get(), Size);
  }
  std::cerr << "Ran " << Files.size() << " inputs\n";
  return 0;
}
