// Entry of the `zop-lint` executable; everything else lives in the cli library.
#include <string>
#include <vector>

#include "cli/cli.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return zop::cli::run(args);
}
