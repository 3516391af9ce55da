// The export commands: start, frames, finish, cancel, open and reveal; each
// decodes its arguments and calls its stage (stages.h).
#include "common/text.h"
#include "export/jobs.h"
#include "export/options.h"
#include "export/stages.h"
#include "ipc/command.h"
#include "platform/opener.h"

namespace morvela {

using namespace exporting;

namespace {

// The id returned here names the job in the later calls: the frames command reads it from the
// x-job header, finish and cancel from their "job" argument.
Result<ojson> export_stream_start(Invocation& call) {
  TRY(ExportOptions o, read_export_options(call));
  TRY(std::string id, start_export(call.app(), o));
  return ojson(id);
}
MORVELA_COMMAND(export_stream_start, Mode::Async);

// A request header as text: visible ASCII, spaces and tabs only.
Result<std::string> header(const Request& req, const std::string& name) {
  auto it = req.headers.find(name);
  if (it == req.headers.end()) {
    // Names are matched without regard to case.
    for (auto i = req.headers.begin(); i != req.headers.end(); ++i) {
      if (equal_ignore_ascii_case(i->first, name)) {
        it = i;
        break;
      }
    }
  }
  if (it == req.headers.end()) return Err("missing " + name + " header");
  // A value holding any other byte gets the same error as an absent header; an empty value passes,
  // having no byte to refuse.
  for (unsigned char c : it->second)
    if (!((c >= 0x20 && c <= 0x7E) || c == '\t')) return Err("missing " + name + " header");
  return it->second;
}

Result<ojson> export_stream_frames(Invocation& call) {
  const Request& req = call.request();
  TRY(std::string id, header(req, "x-job"));
  // This header is optional, so its error is not passed on: when it is absent, or holds anything
  // but exactly "deflate" in lower case, the batch is sent on with the flag false.
  auto enc = header(req, "x-enc");
  TRY_STATUS(
      send_frames(call.app().state<Exports>(), id, FrameBatch{req.raw, req.body, enc.ok() && *enc == "deflate"}));
  return ojson();
}
MORVELA_COMMAND(export_stream_frames, Mode::Async);

Result<ojson> export_stream_finish(Invocation& call) {
  TRY(std::string id, call.text("job"));
  TRY(std::string path, finish_export(call.app(), id));
  return ojson(path);
}
MORVELA_COMMAND(export_stream_finish, Mode::Async);

Result<ojson> export_stream_cancel(Invocation& call) {
  TRY(std::string id, call.text("job"));
  TRY_STATUS(cancel_export(call.app().state<Exports>(), id));
  return ojson();
}
MORVELA_COMMAND(export_stream_cancel, Mode::Async);

Result<ojson> open_export(Invocation& call) {
  TRY(std::string path, call.text("path"));
  // The caller's path is never opened as given: existing_export has to accept it first, and the
  // opener gets the path that it returns. A refusal there ends the command with its own message.
  TRY(std::string abs, existing_export(path));
  if (auto r = opener::open_path(abs); !r.ok()) return Err("Could not open the video: " + r.error());
  return ojson();
}
MORVELA_COMMAND(open_export, Mode::Async);

Result<ojson> reveal_export(Invocation& call) {
  TRY(std::string path, call.text("path"));
  TRY(std::string abs, existing_export(path));
  // The same gate as in open_export comes first; only a failure of the opener itself gets this
  // prefix.
  if (auto r = opener::reveal_path(abs); !r.ok()) return Err("Could not open the folder: " + r.error());
  return ojson();
}
MORVELA_COMMAND(reveal_export, Mode::Async);

}  // namespace

}  // namespace morvela
