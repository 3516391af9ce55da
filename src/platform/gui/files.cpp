// The page's file-system facilities: write_text_file (raw body, "path" and
// "options" headers; options {"createNew": true} refuses to replace anything)
// and exists, nothing more.
#include "common/json.h"
#include "common/text.h"
#include "platform/gui/internal.h"
#include "platform/page_files.h"

namespace morvela::gui {

// Registers two handlers that check the request's shape, hand the path and the shell's scope to
// the page-file helpers, and answer once on each route: the helper's error, or null for a write
// and a boolean for a test.
void add_fs_facilities(Shell& shell) {
  shell.facilities["plugin:fs|write_text_file"] = [](Shell& s, const Request& req, Responder respond) {
    if (!req.raw) return respond(Err("write_text_file takes the text as a raw body"));
    auto path = req.headers.find("path");
    if (path == req.headers.end()) return respond(Err("missing path header"));
    bool create_new = false;
    auto options = req.headers.find("options");
    if (options != req.headers.end()) {
      // Parsing without exceptions: malformed text yields a discarded value, which is no object,
      // so create_new stays false, as it does for {"createNew": 1}.
      json parsed = json::parse(options->second, nullptr, false);
      auto flag = parsed.is_object() ? parsed.find("createNew") : parsed.end();
      create_new = parsed.is_object() && flag != parsed.end() && flag->is_boolean() && flag->get<bool>();
    }
    // The header carries the path percent-encoded: "/a%20b.srt" becomes "/a b.srt".
    auto written = write_page_text_file(s.scope, percent_decode(path->second), req.body, create_new);
    if (!written.ok()) return respond(written.err());
    respond(ojson(nullptr));
  };
  shell.facilities["plugin:fs|exists"] = [](Shell& s, const Request& req, Responder respond) {
    Arguments call(req);
    auto path = call.text("path");
    if (!path.ok()) return respond(path.err());
    // This path comes from the JSON arguments, so it is passed on undecoded.
    auto exists = page_path_exists(s.scope, *path);
    if (!exists.ok()) return respond(exists.err());
    respond(ojson(*exists));
  };
}

}  // namespace morvela::gui
