// Writes the speech tests' generated models into a models folder, so a
// real-window run can transcribe without a download:
//   morvela-test-models <models folder> <model name>
// gives <folder>/ggml-<name>.bin (the tiny random-weight Whisper model, whose
// every 30 s window decodes to " sunny river stone", " blue talking moon") and
// the energy-driven voice detector under the detector's own file name.
#include <unistd.h>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "speech/model_gen.h"
#include "speech/models.h"
#include "speech/vad.h"

namespace fs = std::filesystem;

namespace {

// Through a temporary name, so a running application never sees half a model.
void write_whole(const fs::path& target, void (*write)(const fs::path&)) {
  fs::path part = target;
  part += "." + std::to_string(getpid()) + ".part";
  write(part);
  fs::rename(part, target);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <models folder> <model name>\n", argv[0]);
    return 2;
  }
  std::string name = argv[2];
  if (!morvela::is_plain_model_name(name)) {
    std::fprintf(stderr, "not a model name: %s\n", name.c_str());
    return 2;
  }
  try {
    fs::path dir = argv[1];
    fs::create_directories(dir);
    write_whole(dir / morvela::model_file_name(name), morvela::test::write_tiny_whisper_model);
    write_whole(dir / morvela::vad::kModelFile, morvela::test::write_energy_vad_model);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cannot write the models: %s\n", e.what());
    return 1;
  }
  return 0;
}
