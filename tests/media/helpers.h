#pragma once
// Helpers shared by the media tests: fake tool programs beside a copy of the
// harness, and reading back what the commands answer.
#include <string>
#include <vector>

#include "support/support.h"

namespace morvela::test {

// A folder with a copy of the harness; tool programs written here are the
// ones the commands find first.
struct FakeTools {
  explicit FakeTools(const fs::path& dir) : dir(dir), harness(harness_copy_in(dir)) {}
  // A shell script named `tool` (ffmpeg, ffprobe) that appends its arguments
  // to "<tool>.log" beside it and then runs `body`.
  void script(const std::string& tool, const std::string& body) const {
    write_script(dir / tool, "echo \"$*\" >> \"$(dirname \"$0\")/" + tool + ".log\"\n" + body);
  }
  // A file that is there but cannot be started.
  void not_executable(const std::string& tool) const;
  // The argument lines the tool was run with (empty when it never ran).
  std::vector<std::string> runs(const std::string& tool) const;
  InvokeResult invoke(const std::string& command, const json& args = json::object()) const {
    return test::invoke(command, args, harness);
  }
  fs::path dir;
  std::string harness;
};

std::vector<uint8_t> base64_decode(const std::string& text);

// Files in `dir` whose name starts with `prefix`.
std::vector<std::string> files_with_prefix(const fs::path& dir, const std::string& prefix);

}  // namespace morvela::test
