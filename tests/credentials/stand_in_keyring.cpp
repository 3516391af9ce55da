/*
 * Runs a small D-Bus server that answers Secret Service calls from a map in memory, while a test
 * steers its one interactive step. The constructor forks a private dbus-daemon; serve() connects
 * to it and runs a GLib loop on a thread of its own, where client calls arrive through on_method
 * and on_call. CreateCollection only hands out a prompt, and the keyring exists once
 * answer_prompt(true) has run finish_prompt on that same loop. A test therefore goes through the
 * constructor, serve(), wait_for_prompt() and answer_prompt() in that order, then reads results
 * with stored().
 */
#include "credentials/stand_in_keyring.h"

#include <gio/gio.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "support/support.h"

namespace morvela::test {

namespace {

// GDBus checks incoming calls against this description before a handler runs: unknown methods and
// arguments of another type are refused there, so the handlers unpack their parameters without
// testing them. A method added to the handlers needs its entry here too.
const char* kIntrospection = R"xml(<node>
  <interface name="org.freedesktop.Secret.Service">
    <method name="OpenSession">
      <arg name="algorithm" type="s" direction="in"/><arg name="input" type="v" direction="in"/>
      <arg name="output" type="v" direction="out"/><arg name="result" type="o" direction="out"/>
    </method>
    <method name="CreateCollection">
      <arg name="properties" type="a{sv}" direction="in"/><arg name="alias" type="s" direction="in"/>
      <arg name="collection" type="o" direction="out"/><arg name="prompt" type="o" direction="out"/>
    </method>
    <method name="SearchItems">
      <arg name="attributes" type="a{ss}" direction="in"/>
      <arg name="unlocked" type="ao" direction="out"/><arg name="locked" type="ao" direction="out"/>
    </method>
    <method name="GetSecrets">
      <arg name="items" type="ao" direction="in"/><arg name="session" type="o" direction="in"/>
      <arg name="secrets" type="a{o(oayays)}" direction="out"/>
    </method>
    <method name="ReadAlias">
      <arg name="name" type="s" direction="in"/><arg name="collection" type="o" direction="out"/>
    </method>
    <property name="Collections" type="ao" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Collection">
    <method name="CreateItem">
      <arg name="properties" type="a{sv}" direction="in"/><arg name="secret" type="(oayays)" direction="in"/>
      <arg name="replace" type="b" direction="in"/>
      <arg name="item" type="o" direction="out"/><arg name="prompt" type="o" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.Secret.Prompt">
    <method name="Prompt"><arg name="window_id" type="s" direction="in"/></method>
    <method name="Dismiss"/>
    <signal name="Completed"><arg name="dismissed" type="b"/><arg name="result" type="v"/></signal>
  </interface>
</node>)xml";

const char* kRoot = "/org/freedesktop/secrets";
const char* kCollection = "/org/freedesktop/secrets/collection/default";
const char* kAlias = "/org/freedesktop/secrets/aliases/default";
const char* kSession = "/org/freedesktop/secrets/session/1";

struct Item {
  std::map<std::string, std::string> attributes;
  std::string value;
};

}  // namespace

struct StandInKeyring::Impl {
  std::filesystem::path dir;
  // Stays 0 when no bus came up. The destructor tests for that, since kill() with 0 would signal
  // the test's own process group.
  pid_t bus_pid = 0;
  std::string address;

  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  GDBusConnection* bus = nullptr;
  GDBusNodeInfo* node = nullptr;
  std::thread thread;
  bool serving = false;  // the loop runs (it owns `context` from the start)

  // Guards prompts_opened and items, which the loop thread shares with the test thread, and is
  // also held around has_keyring. open_prompt and next_prompt are used on the loop thread alone
  // and need no lock; code elsewhere has to reach them through on_loop.
  std::mutex mu;
  std::condition_variable cv;
  int prompts_opened = 0;
  std::string open_prompt;  // the path of the window waiting for an answer
  int next_prompt = 0;
  bool has_keyring = false;
  std::map<std::string, Item> items;  // by object path

  GDBusInterfaceInfo* interface(const char* name) { return g_dbus_node_info_lookup_interface(node, name); }
  void add_object(const char* path, const char* iface);

  void on_call(const std::string& path, const std::string& iface, const std::string& method, GVariant* params,
               GDBusMethodInvocation* call);
  void service_call(const std::string& method, GVariant* params, GDBusMethodInvocation* call);
  void create_item(GVariant* params, GDBusMethodInvocation* call);
  void finish_prompt(bool accept);
};

namespace {

void on_method(GDBusConnection*, const gchar*, const gchar* path, const gchar* iface, const gchar* method,
               GVariant* params, GDBusMethodInvocation* call, gpointer self) {
  static_cast<StandInKeyring::Impl*>(self)->on_call(path, iface, method, params, call);
}

GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
                      gpointer self) {
  auto* impl = static_cast<StandInKeyring::Impl*>(self);
  std::lock_guard<std::mutex> lock(impl->mu);
  GVariantBuilder paths;
  g_variant_builder_init(&paths, G_VARIANT_TYPE("ao"));
  if (impl->has_keyring) g_variant_builder_add(&paths, "o", kCollection);
  return g_variant_builder_end(&paths);
}

const GDBusInterfaceVTable kVTable = {on_method, on_property, nullptr, {nullptr}};

std::string bytes_of(GVariant* ay) {
  gsize n = 0;
  const void* data = g_variant_get_fixed_array(ay, &n, 1);
  return std::string(static_cast<const char*>(data), n);
}

GVariant* bytes_variant(const std::string& s) {
  return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, s.data(), s.size(), 1);
}

// Runs `fn` on the service's own loop and waits for it.
void on_loop(GMainContext* context, std::function<void()> fn) {
  std::promise<void> done;
  struct Job {
    std::function<void()> fn;
    std::promise<void>* done;
  } job{std::move(fn), &done};
  // Called from another thread, this queues the job for the loop. `job` and `done` live in this
  // stack frame, which works because the function does not return before set_value(). Without a
  // running loop the wait would never end, so callers need a serve() that succeeded.
  g_main_context_invoke(
      context,
      [](gpointer data) -> gboolean {
        auto* j = static_cast<Job*>(data);
        j->fn();
        j->done->set_value();
        return G_SOURCE_REMOVE;
      },
      &job);
  done.get_future().get();
}

}  // namespace

// `this` becomes the handlers' user data, so the Impl has to outlive the registrations. GDBus runs
// the handlers in the default context of the registering thread, here the service thread. A path
// that already has the interface is an error, which fails the test without stopping it.
void StandInKeyring::Impl::add_object(const char* path, const char* iface) {
  GError* err = nullptr;
  if (!g_dbus_connection_register_object(bus, path, interface(iface), &kVTable, this, nullptr, &err)) {
    ADD_FAILURE() << "stand-in keyring: " << err->message;
    g_error_free(err);
  }
}

void StandInKeyring::Impl::on_call(const std::string& path, const std::string& iface, const std::string& method,
                                   GVariant* params, GDBusMethodInvocation* call) {
  if (iface == "org.freedesktop.Secret.Service") return service_call(method, params, call);
  if (iface == "org.freedesktop.Secret.Collection") return create_item(params, call);
  // The prompt: the client opens the window, or gives up on it.
  if (method == "Prompt") {
    {
      std::lock_guard<std::mutex> lock(mu);
      ++prompts_opened;
    }
    cv.notify_all();
    g_dbus_method_invocation_return_value(call, nullptr);
    return;
  }
  // The reply goes out before the Completed signal that a dismissal causes. Comparing paths keeps
  // a late Dismiss of p1 from closing p2.
  g_dbus_method_invocation_return_value(call, nullptr);
  if (method == "Dismiss" && path == open_prompt) finish_prompt(false);
}

// Each branch answers `call` once and returns; a call left unanswered would keep the client
// waiting until its timeout. The branches above the shared lock take `mu` themselves or touch
// loop-thread state only, since the mutex is not recursive.
void StandInKeyring::Impl::service_call(const std::string& method, GVariant* params, GDBusMethodInvocation* call) {
  if (method == "OpenSession") {
    const gchar* algorithm = nullptr;
    g_variant_get_child(params, 0, "&s", &algorithm);
    if (std::string(algorithm) != "plain") {
      g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.DBus.Error.NotSupported",
                                                 "Only the plain session is offered");
      return;
    }
    g_dbus_method_invocation_return_value(call, g_variant_new("(vo)", g_variant_new_string(""), kSession));
    return;
  }
  if (method == "CreateCollection") {
    // The new keyring needs a password: a window the test answers.
    std::string prompt = "/org/freedesktop/secrets/prompt/p" + std::to_string(++next_prompt);
    // Registered before the reply names it, so the client's Prompt call finds an object. The
    // counter gives each prompt a fresh path: p1, then p2.
    add_object(prompt.c_str(), "org.freedesktop.Secret.Prompt");
    open_prompt = prompt;
    g_dbus_method_invocation_return_value(call, g_variant_new("(oo)", "/", prompt.c_str()));
    return;
  }
  if (method == "ReadAlias") {
    std::lock_guard<std::mutex> lock(mu);
    g_dbus_method_invocation_return_value(call, g_variant_new("(o)", has_keyring ? kCollection : "/"));
    return;
  }
  std::lock_guard<std::mutex> lock(mu);
  if (method == "SearchItems") {
    std::map<std::string, std::string> wanted;
    GVariantIter* it = nullptr;
    const gchar *k = nullptr, *v = nullptr;
    g_variant_get(params, "(a{ss})", &it);
    while (g_variant_iter_next(it, "{&s&s}", &k, &v)) wanted[k] = v;
    g_variant_iter_free(it);
    GVariantBuilder found, locked;
    g_variant_builder_init(&found, G_VARIANT_TYPE("ao"));
    g_variant_builder_init(&locked, G_VARIANT_TYPE("ao"));
    // An item matches when it has every wanted pair; further attributes do not count against it.
    // Wanting {name: a} finds {name: a, kind: b}, wanting {name: a, kind: c} does not, and an
    // empty request finds all items. Items are never locked, so the second list stays empty.
    for (const auto& [item_path, item] : items) {
      bool match = true;
      for (const auto& [key, value] : wanted) {
        auto a = item.attributes.find(key);
        if (a == item.attributes.end() || a->second != value) match = false;
      }
      if (match) g_variant_builder_add(&found, "o", item_path.c_str());
    }
    g_dbus_method_invocation_return_value(call, g_variant_new("(aoao)", &found, &locked));
    return;
  }
  // GetSecrets
  GVariantIter* it = nullptr;
  const gchar* item_path = nullptr;
  g_variant_get(params, "(ao&o)", &it, nullptr);
  GVariantBuilder out;
  g_variant_builder_init(&out, G_VARIANT_TYPE("a{o(oayays)}"));
  while (g_variant_iter_next(it, "&o", &item_path)) {
    auto found = items.find(item_path);
    // An unknown path is left out of the reply instead of failing the whole request.
    if (found == items.end()) continue;
    g_variant_builder_add(&out, "{o(o@ay@ays)}", item_path, kSession, bytes_variant(""),
                          bytes_variant(found->second.value), "text/plain");
  }
  g_variant_iter_free(it);
  g_dbus_method_invocation_return_value(call, g_variant_new("(a{o(oayays)})", &out));
}

void StandInKeyring::Impl::create_item(GVariant* params, GDBusMethodInvocation* call) {
  GVariant* properties = g_variant_get_child_value(params, 0);
  GVariant* secret = g_variant_get_child_value(params, 1);
  Item item;
  GVariant* attributes = g_variant_lookup_value(properties, "org.freedesktop.Secret.Item.Attributes",
                                                G_VARIANT_TYPE("a{ss}"));
  if (attributes) {
    GVariantIter it;
    const gchar *k = nullptr, *v = nullptr;
    g_variant_iter_init(&it, attributes);
    while (g_variant_iter_next(&it, "{&s&s}", &k, &v)) item.attributes[k] = v;
    g_variant_unref(attributes);
  }
  GVariant* value = g_variant_get_child_value(secret, 2);
  item.value = bytes_of(value);
  g_variant_unref(value);
  g_variant_unref(secret);
  g_variant_unref(properties);

  std::string path;
  {
    std::lock_guard<std::mutex> lock(mu);
    // Equality is over the whole attribute map, unlike the subset match in SearchItems, and an
    // equal item is overwritten whatever `replace` says. The comparison has to come before `item`
    // is moved into the map.
    for (auto& [p, existing] : items)
      if (existing.attributes == item.attributes) path = p;
    // Items are never removed, so the size gives an unused number: with two stored, the next is
    // i3.
    if (path.empty()) path = std::string(kCollection) + "/i" + std::to_string(items.size() + 1);
    items[path] = std::move(item);
  }
  g_dbus_method_invocation_return_value(call, g_variant_new("(oo)", path.c_str(), "/"));
}

// Runs on the loop thread, from answer_prompt() or a client's Dismiss. With no prompt open it does
// nothing, so a second answer has no effect.
void StandInKeyring::Impl::finish_prompt(bool accept) {
  if (open_prompt.empty()) return;
  // The result is a collection's path either way ("/" for none), as gnome-keyring answers.
  GVariant* result = g_variant_new_object_path("/");
  if (accept) {
    // The objects exist before Completed is sent, so a client that acts on the signal at once can
    // create its item. Accepting a second prompt would register the same paths again, which
    // add_object reports as a failure.
    add_object(kCollection, "org.freedesktop.Secret.Collection");
    add_object(kAlias, "org.freedesktop.Secret.Collection");
    std::lock_guard<std::mutex> lock(mu);
    has_keyring = true;
    result = g_variant_new_object_path(kCollection);
  }
  g_dbus_connection_emit_signal(bus, nullptr, open_prompt.c_str(), "org.freedesktop.Secret.Prompt", "Completed",
                                g_variant_new("(bv)", !accept, result), nullptr);
  g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  open_prompt.clear();
}

StandInKeyring::StandInKeyring(const std::filesystem::path& dir) : impl_(std::make_unique<Impl>()) {
  impl_->dir = dir;
  std::filesystem::create_directories(dir);
  // A bus that starts nothing by itself: no service files, so only this
  // stand-in can answer as the Secret Service.
  std::filesystem::path config = dir / "bus.conf";
  // The socket is made inside `dir`, so its path must fit the limit of a Unix socket address,
  // about 100 bytes.
  std::ofstream(config) << "<busconfig><type>session</type><listen>unix:path=" << (dir / "bus").string()
                        << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                           "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                           "<allow own=\"*\"/></policy></busconfig>\n";
  std::string out;
  run({"dbus-daemon", "--config-file=" + config.string(), "--fork", "--print-address=1", "--print-pid=1"}, &out);
  std::istringstream lines(out);
  std::string pid;
  std::getline(lines, impl_->address);
  std::getline(lines, pid);
  if (impl_->address.empty() || pid.empty()) {
    ADD_FAILURE() << "stand-in keyring: no bus: " << out;
    return;
  }
  impl_->bus_pid = static_cast<pid_t>(std::stol(pid));
  setenv("DBUS_SESSION_BUS_ADDRESS", impl_->address.c_str(), 1);
}

// Returns once the name has been requested or an error is known, so a client may call right after
// it. Call it once per object: assigning over a thread that is still joinable would end the
// process.
void StandInKeyring::serve() {
  Impl* impl = impl_.get();
  impl->context = g_main_context_new();
  impl->loop = g_main_loop_new(impl->context, FALSE);
  impl->node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  std::promise<std::string> ready;
  impl->thread = std::thread([impl, &ready] {
    // Must come before the registrations, which remember the current default context; otherwise
    // calls would be dispatched to a context this loop does not run.
    g_main_context_push_thread_default(impl->context);
    GError* err = nullptr;
    impl->bus =
        g_dbus_connection_new_for_address_sync(impl->address.c_str(),
                                               GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                               nullptr, nullptr, &err);
    GVariant* owned = nullptr;
    if (impl->bus) {
      // The root object is in place before the name is requested, so whoever sees the name finds
      // the service behind it.
      impl->add_object(kRoot, "org.freedesktop.Secret.Service");
      owned = g_dbus_connection_call_sync(impl->bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                          "org.freedesktop.DBus", "RequestName",
                                          g_variant_new("(su)", "org.freedesktop.secrets", 4u), G_VARIANT_TYPE("(u)"),
                                          G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &err);
    }
    if (owned) g_variant_unref(owned);
    std::string problem = err ? err->message : "";
    if (err) g_error_free(err);
    ready.set_value(problem);
    if (problem.empty()) g_main_loop_run(impl->loop);
    g_main_context_pop_thread_default(impl->context);
  });
  std::string problem = ready.get_future().get();
  impl->serving = problem.empty();
  if (!impl->serving) ADD_FAILURE() << "stand-in keyring: " << problem;
}

// The count never goes down, so a window opened before this call is not missed: after two windows,
// waiting for 1 or 2 returns at once.
bool StandInKeyring::wait_for_prompt(int n) {
  std::unique_lock<std::mutex> lock(impl_->mu);
  // A bound only so that a broken run ends; a prompt is asked for at once.
  return impl_->cv.wait_for(lock, std::chrono::seconds(60), [&] { return impl_->prompts_opened >= n; });
}

// Call it after wait_for_prompt(): before the client has asked for a keyring there is no open
// prompt, and the answer would be dropped.
void StandInKeyring::answer_prompt(bool accept) {
  Impl* impl = impl_.get();
  on_loop(impl->context, [impl, accept] { impl->finish_prompt(accept); });
}

std::optional<std::string> StandInKeyring::stored(const std::string& name) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  for (const auto& [path, item] : impl_->items) {
    auto a = item.attributes.find("name");
    if (a != item.attributes.end() && a->second == name) return item.value;
  }
  return std::nullopt;
}

StandInKeyring::~StandInKeyring() {
  Impl* impl = impl_.get();
  if (impl->thread.joinable()) {
    // Quitting from inside the loop makes sure it is already running; a quit that came before
    // g_main_loop_run() would be lost. When serve() failed there is no loop to post to, only a
    // thread to join.
    if (impl->serving) on_loop(impl->context, [impl] { g_main_loop_quit(impl->loop); });
    impl->thread.join();
  }
  // After the join no handler can be running, so the connection can go, then the objects it used;
  // the daemon is stopped last.
  if (impl->bus) {
    g_dbus_connection_close_sync(impl->bus, nullptr, nullptr);
    g_object_unref(impl->bus);
  }
  if (impl->loop) g_main_loop_unref(impl->loop);
  if (impl->context) g_main_context_unref(impl->context);
  if (impl->node) g_dbus_node_info_unref(impl->node);
  if (impl->bus_pid > 0) kill(impl->bus_pid, SIGTERM);
}

}  // namespace morvela::test
