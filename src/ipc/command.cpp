#include "ipc/command.h"

#include <cstdio>
#include <cstdlib>

namespace morvela {

std::map<std::string, CommandSpec>& command_table() {
  static std::map<std::string, CommandSpec> table;
  return table;
}

std::string source_place(const char* file) {
  std::string path = file ? file : "";
  // The last top-level folder of the project in the path: a build may name a
  // file absolutely, or relative to its build folder.
  size_t best = std::string::npos;
  for (const char* root : {"src/", "tests/"}) {
    for (size_t at = path.find(root); at != std::string::npos; at = path.find(root, at + 1)) {
      if (at != 0 && path[at - 1] != '/') continue;
      if (best == std::string::npos || at > best) best = at;
    }
  }
  return best == std::string::npos ? path : path.substr(best);
}

CommandRegistrar::CommandRegistrar(const char* name, Mode mode, Handler handler, const char* file, unsigned line) {
  auto [it, inserted] = command_table().emplace(name, CommandSpec{mode, std::move(handler), source_place(file), line});
  if (!inserted) {
    std::fprintf(stderr, "command %s registered twice (%s:%u and %s:%u)\n", name, it->second.file.c_str(),
                 it->second.line, source_place(file).c_str(), line);
    std::abort();
  }
}

}  // namespace morvela
