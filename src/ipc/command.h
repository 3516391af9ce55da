#pragma once
// What a command module needs: the request, argument decoding with the
// command surface's exact messages, and registration in the command table.
//
//   static Result<ojson> get_thing(Invocation& call) {
//     TRY(std::string path, call.text("path"));
//     ...
//   }
//   MORVELA_COMMAND(get_thing, Mode::Async);
#include <functional>
#include <map>
#include <string>

#include "ipc/app.h"
#include "ipc/arguments.h"
#include "ipc/request.h"

namespace morvela {

// A request on its way through a command: its arguments and the application
// handle.
class Invocation : public Arguments {
 public:
  Invocation(App& app, Request req) : Arguments(std::move(req)), app_(app) {}
  App& app() { return app_; }

 private:
  App& app_;
};

enum class Mode { Sync, Async };
using Handler = std::function<Result<ojson>(Invocation&)>;

struct CommandSpec {
  Mode mode;
  Handler handler;
  // Where the command is registered: the source path from its "src/" or
  // "tests/" folder on (as the build named it), and the line.
  std::string file;
  unsigned line = 0;
};

// The process-wide command table, filled by MORVELA_COMMAND at load time.
std::map<std::string, CommandSpec>& command_table();

struct CommandRegistrar {
  CommandRegistrar(const char* name, Mode mode, Handler handler, const char* file, unsigned line);
};

// The project-relative form of a compiler-given source path ("/x/y/src/a/b.cpp"
// or "../src/a/b.cpp" -> "src/a/b.cpp"); other paths are kept as they are.
std::string source_place(const char* file);

#define MORVELA_COMMAND(fn, mode) \
  static ::morvela::CommandRegistrar MORVELA_CMD_REG_##fn(#fn, (mode), (fn), __FILE__, __LINE__)

}  // namespace morvela
