#include "platform/opener.h"

#include <gio/gio.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "common/text.h"
#include "platform/process.h"
#include "platform/runtime.h"

namespace morvela::opener {

namespace {

namespace fs = std::filesystem;

// Starts a program without a shell and without waiting; a task reaps it
// when it ends so no zombie stays behind.
Status start_detached(const std::string& program, const std::vector<std::string>& args) {
  SpawnOptions opts;
  opts.in = Stdio::Null;
  opts.out = Stdio::Null;
  opts.err = Stdio::Null;
  // What it opens is the user's: it stays when the app closes.
  opts.ends_with_app = false;
  auto child = spawn_process(program, args, opts);
  if (!child.ok()) return child.err();
  auto owned = std::make_shared<Child>(std::move(child).value());
  Runtime::instance().spawn([owned] { owned->wait(); });
  return ok_status();
}

std::string absolute_text(const std::string& path) {
  std::error_code ec;
  fs::path abs = fs::absolute(fs::path(path), ec);
  return ec ? path : abs.lexically_normal().native();
}

// Calls one FileManager1 method with a single URI; true when the file
// manager took it.
bool file_manager_call(const char* method, const std::string& path) {
  // Only a bus that is already there: GLib would otherwise try to launch one.
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  bool have_bus = (address && *address) || (runtime && *runtime && fs::exists(fs::path(runtime) / "bus", ec));
  if (!have_bus) return false;
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    if (error) g_error_free(error);
    return false;
  }
  gchar* uri = g_filename_to_uri(absolute_text(path).c_str(), nullptr, nullptr);
  if (!uri) {
    g_object_unref(bus);
    return false;
  }
  const gchar* uris[] = {uri, nullptr};
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                "org.freedesktop.FileManager1", method,
                                                g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                5000, nullptr, &error);
  g_free(uri);
  g_object_unref(bus);
  if (!reply) {
    if (error) g_error_free(error);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

}  // namespace

Status open_path(const std::string& path) { return start_detached("xdg-open", {absolute_text(path)}); }

Status reveal_path(const std::string& path) {
  if (file_manager_call("ShowItems", path)) return ok_status();
  fs::path parent = fs::path(absolute_text(path)).parent_path();
  return start_detached("xdg-open", {parent.empty() ? std::string("/") : parent.native()});
}

Status open_key_page(const std::string& url) {
  bool listed = false;
  for (auto page : kKeyPages) listed = listed || url == page;
  if (!listed) return Err("Not a key page address");
  // Compared byte for byte above, so the opener gets exactly one of the
  // fixed addresses, as its single argument.
  return start_detached("xdg-open", {url});
}

Status show_folder(const std::string& path) {
  if (file_manager_call("ShowFolders", path)) return ok_status();
  return start_detached("xdg-open", {absolute_text(path)});
}

}  // namespace morvela::opener
