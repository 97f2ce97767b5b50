// Runs one application command by name with a JSON argument object and prints its JSON answer.
// Exit codes: 0 answered, 1 rejected (the error text on standard error), 2 usage error.
#include <cstdio>
#include <iostream>
#include <string>

#include "src/commands/command_invoke.hpp"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: invoke NAME [JSON-ARGUMENTS]\n";
    return 2;
  }
  vellumark::Json args = vellumark::Json::object();
  if (argc == 3) {
    args = vellumark::Json::parse(argv[2], nullptr, /*allow_exceptions=*/false);
    if (args.is_discarded()) {
      std::cerr << "invoke: the arguments are not valid JSON\n";
      return 2;
    }
  }
  auto answer = vellumark::invoke_command_blocking(argv[1], args);
  std::cout.flush();
  std::fflush(stdout);
  if (!answer) {
    std::cerr << answer.error().message << '\n';
    return 1;
  }
  std::cout << answer->dump() << '\n';
  return 0;
}
