/*
 * Runs the application's single GTK window and connects the page in it to native code. Builder
 * collects the hooks, and run() sets up facilities, the media server and the web context in that
 * order, then enters the main loop, where on_ready creates the window. Requests on the private
 * scheme go either to bundled assets or, under "/ipc/", to a facility or the command handler,
 * whose answer may come later and from another thread. Events travel the other way: emit() queues
 * them under a mutex and flush_events passes them to the page as one script. WebKit is touched on
 * the main thread, so answers and events are both handed over to it.
 */
#include "platform/gui/shell.h"

#include <cstdio>
#include <cstring>

#include "common/text.h"
#include "platform/gui/internal.h"
#include "platform/paths.h"
#include "platform/render_defaults.h"

namespace morvela::gui {

namespace {

// substr stops at the end of a shorter string, which then compares unequal, so no length check is
// needed.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// ---------------------------------------------------------------- scheme responses

void finish(WebKitURISchemeRequest* req, int status, const std::string& content_type, std::string body) {
  gsize size = body.size();
  // The response stream may be read after this function has returned, so it gets its own copy of
  // the body, owned by the GBytes.
  GBytes* bytes = g_bytes_new_take(g_memdup2(body.data(), size), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(resp, static_cast<guint>(status), nullptr);
  // With explicit headers, Content-Type must be among them or fetch() never sees it.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", content_type.c_str());
  soup_message_headers_replace(headers, "Cache-Control", "no-cache");
  // The response takes ownership of the headers here, which is why they are not freed below with
  // the other objects.
  webkit_uri_scheme_response_set_http_headers(resp, headers);
  webkit_uri_scheme_request_finish_with_response(req, resp);
  g_object_unref(resp);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// One command request held open until its answer arrives, possibly later and
// from another thread.
struct PendingRequest {
  // The extra reference keeps the request alive after the scheme callback returns; the reply
  // releases it once the answer is sent.
  explicit PendingRequest(WebKitURISchemeRequest* r) : req(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(r))) {}
  ~PendingRequest() {
    // A handler that dropped its responder without answering must not leave
    // the page's call pending forever.
    if (!done.exchange(true)) deliver(500, dump(ojson("internal error: the command gave no answer")));
  }
  // May run once per request, because it hands the request reference to the reply and clears its
  // own. Both callers ensure this by setting the done flag first.
  void deliver(int status, std::string body) {
    struct Reply {
      WebKitURISchemeRequest* req;
      int status;
      std::string body;
    };
    auto* reply = new Reply{req, status, std::move(body)};
    req = nullptr;
    // The null context means the main one: a call from the main thread normally runs at once, and
    // one from another thread is queued there. Finishing and releasing the request both happen
    // inside the callback, so WebKit objects stay on that thread.
    g_main_context_invoke(
        nullptr,
        [](gpointer data) -> gboolean {
          auto* r = static_cast<Reply*>(data);
          finish(r->req, r->status, "application/json", std::move(r->body));
          g_object_unref(r->req);
          delete r;
          return G_SOURCE_REMOVE;
        },
        reply);
  }
  WebKitURISchemeRequest* req;
  // Atomic because answers may race from different threads; the first exchange wins.
  std::atomic<bool> done{false};
};

// Copies of the returned closure share one pending request. When the last copy goes without having
// been called, the destructor answers with a 500, so a handler needs no cleanup of its own on its
// error paths.
Responder responder_for(WebKitURISchemeRequest* req) {
  auto pending = std::make_shared<PendingRequest>(req);
  return [pending](Result<ojson> r) {
    // A second answer is ignored. The first one becomes status 200 with the value, or 400 with the
    // error, as JSON in both cases.
    if (pending->done.exchange(true)) return;
    if (r.ok()) pending->deliver(200, dump(r.value()));
    else pending->deliver(400, dump(ojson(r.error())));
  };
}

std::vector<uint8_t> read_body(WebKitURISchemeRequest* req) {
  std::vector<uint8_t> out;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(req);
  // A request without a body has no stream and gives an empty vector.
  if (!stream) return out;
  uint8_t chunk[64 * 1024];
  for (;;) {
    gssize n = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr);
    // Zero is the end of the stream and a negative count is an error; both end the loop with what
    // has been read so far.
    if (n <= 0) break;
    out.insert(out.end(), chunk, chunk + n);
  }
  g_object_unref(stream);
  return out;
}

// Names are lower-cased so that lookups such as "content-type" work however the page spelled them.
// If a name is repeated, the last value stays.
std::map<std::string, std::string> read_headers(WebKitURISchemeRequest* req) {
  std::map<std::string, std::string> out;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(req);
  if (!headers) return out;
  soup_message_headers_foreach(
      headers,
      [](const char* name, const char* value, gpointer data) {
        (*static_cast<std::map<std::string, std::string>*>(data))[ascii_lower(name)] = value;
      },
      &out);
  return out;
}

// ---------------------------------------------------------------- the private scheme

void serve_asset(Shell& shell, WebKitURISchemeRequest* req, std::string path) {
  // The site root has no asset of its own name, so it is mapped to the start page before the
  // lookup and before the content type is derived from the path.
  if (path.empty() || path == "/") path = "/index.html";
  const Asset* asset = find_asset(shell.context.assets, shell.context.asset_count, path);
  if (!asset) {
    finish(req, 404, "text/plain", "not found");
    return;
  }
  auto bytes = inflate_asset(*asset);
  if (!bytes.ok()) {
    finish(req, 500, "text/plain", bytes.error());
    return;
  }
  finish(req, 200, mime_type_for(path), std::move(bytes).value());
}

// Only the application's own page may call commands.
bool from_app_page(Shell& shell, WebKitURISchemeRequest* req) {
  // Both tests are needed: the request must come from the shell's own view, and that view must
  // currently show an address on the application's origin.
  if (webkit_uri_scheme_request_get_web_view(req) != shell.view) return false;
  const char* uri = webkit_web_view_get_uri(shell.view);
  // The added slash ends the host name, so an address whose host merely begins with the
  // application's does not match.
  return uri && starts_with(uri, std::string(kOrigin) + "/");
}

// Method and calling page are checked before anything is read from the request. Those refusals are
// plain text, while from argument parsing onwards answers go through a responder and are JSON.
void handle_ipc(Shell& shell, WebKitURISchemeRequest* req, const std::string& encoded_name) {
  if (std::strcmp(webkit_uri_scheme_request_get_http_method(req), "POST") != 0) {
    finish(req, 405, "text/plain", "method not allowed");
    return;
  }
  if (!from_app_page(shell, req)) {
    finish(req, 403, "text/plain", "forbidden");
    return;
  }
  Request request;
  request.name = percent_decode(encoded_name);
  request.headers = read_headers(req);
  std::vector<uint8_t> body = read_body(req);
  auto type = request.headers.find("content-type");
  // Compared as a prefix so that parameters after the media type do not matter. Such a body is
  // passed on as bytes and is not parsed.
  if (type != request.headers.end() && starts_with(type->second, "application/octet-stream")) {
    request.raw = true;
    request.body = std::move(body);
  } else if (!body.empty()) {
    std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
    // An empty body skips this and leaves the arguments at their default. Names that occur more
    // than once are noted in the request for the handler to judge.
    request.args = parse_noting_repeats(text, request.repeated);
    if (request.args.is_discarded()) {
      responder_for(req)(Err("JSON parse error: the arguments are not JSON"));
      return;
    }
  }
  Responder respond = responder_for(req);
  // Facilities come first, so a facility hides an application command of the same name. One
  // removed by the permission filter in run() is not found here, and its name goes on to the
  // dispatcher.
  auto facility = shell.facilities.find(request.name);
  if (facility != shell.facilities.end()) {
    facility->second(shell, request, std::move(respond));
    return;
  }
  // Everything else goes to the dispatcher, which refuses unknown names.
  shell.handler(std::move(request), std::move(respond));
}

void on_scheme_request(WebKitURISchemeRequest* req, gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  std::string uri = webkit_uri_scheme_request_get_uri(req);
  std::string prefix = std::string(kOrigin) + "/";
  if (!starts_with(uri, prefix)) {
    finish(req, 404, "text/plain", "not found");
    return;
  }
  std::string path = webkit_uri_scheme_request_get_path(req);
  if (starts_with(path, "/ipc/")) {
    // Drops the five characters of "/ipc/": "/ipc/open" leaves "open". The path is split while
    // still encoded, and each branch decodes its own part once.
    handle_ipc(shell, req, path.substr(5));
    return;
  }
  serve_asset(shell, req, percent_decode(path));
}

// ---------------------------------------------------------------- events

gboolean flush_events(gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  std::vector<std::pair<std::string, std::string>> batch;
  {
    std::lock_guard<std::mutex> lock(shell.events.mu);
    // Swapping under the lock keeps it short, and resetting the flag in the same section means an
    // event queued from now on schedules a new flush and is not left waiting.
    batch.swap(shell.events.pending);
    shell.events.flush_scheduled = false;
  }
  // Once the window is gone, the events taken here are dropped.
  if (batch.empty() || !shell.view) return G_SOURCE_REMOVE;
  // The guard makes the script do nothing in a page that has not defined the function yet. One
  // event "saved" with payload {"n":1} ends up as the call argument [["saved",{"n":1}]].
  std::string script = "window.__morvelaDispatch&&window.__morvelaDispatch([";
  for (size_t i = 0; i < batch.size(); ++i) {
    if (i) script += ',';
    script += '[';
    script += dump(json(batch[i].first));
    script += ',';
    // The payload goes into the script as it stands, so emit() must be given valid JSON; the name
    // is plain text and is quoted by dump above.
    script += batch[i].second;
    script += ']';
  }
  script += "]);";
  webkit_web_view_evaluate_javascript(shell.view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
  return G_SOURCE_REMOVE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // Commit is the moment the new document replaces the old one, so state cleared here belongs to
  // the page that left.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  Shell& shell = *static_cast<Shell*>(data);
  // Dialog answers a test gave the page that went away are not the new page's.
  for (auto& answer : shell.dialog_answers) answer.done(Err("the page loaded again before a dialog took the answer"));
  shell.dialog_answers.clear();
  // A new page has no subscriptions yet.
  std::lock_guard<std::mutex> lock(shell.events.mu);
  // Cleared together under one lock, so emit() drops events until the new page subscribes. A flush
  // already scheduled can stay: it finds the queue empty and returns.
  shell.events.listeners.clear();
  shell.events.subscriptions.clear();
  shell.events.pending.clear();
}

// ---------------------------------------------------------------- window and web view

std::string media_script(Shell& shell) {
  // Reads the media server's base URL, so the server must have started before the window is
  // created; run() keeps that order.
  ojson info;
  info["mediaBase"] = shell.media.base_url();
  if (shell.automation) info["automation"] = true;
  return "window.__MORVELA__=" + dump(info) + ";";
}

// The view shows the application and nothing else: a link or script that
// would take it to another address, or open a new window, is refused (the
// key pages go to the desktop's browser through the shell facility).
bool on_own_origin(const char* uri) {
  if (!uri) return false;
  std::string_view u(uri);
  std::string_view origin(kOrigin);
  // The character after the origin must be a slash or the end of the address, otherwise a longer
  // host name with the same beginning would pass.
  return u == "about:blank" ||
         (u.substr(0, origin.size()) == origin && (u.size() == origin.size() || u[origin.size()] == '/'));
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  // TRUE tells WebKit the decision has been made here. FALSE at the end leaves other decisions,
  // including navigation within the application, to its default handling.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    if (!on_own_origin(webkit_uri_request_get_uri(request))) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

// Answers the driver's request for a web view with the one already on screen, so tests act on the
// real window.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) { return static_cast<Shell*>(data)->view; }

// WebKitWebDriver started a session: name the application and hand it the
// existing web view rather than a new one.
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  Shell& s = *static_cast<Shell*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, s.context.product_name.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  // Parts the version text lacks stay 0: "2.5" gives 2, 5, 0, and in "2.5.1-rc" the suffix is
  // ignored.
  std::sscanf(s.context.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

// Nothing may reach the window or its view once they are gone.
void on_window_destroyed(GtkWidget*, gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  // Clearing the pointers makes a later flush_events return early. Quitting the loop then lets
  // run() return.
  shell.window = nullptr;
  shell.view = nullptr;
  gtk_main_quit();
}

WebKitWebContext* make_web_context(Shell& shell) {
  std::string data_dir, cache_dir;
  // If a directory cannot be determined its text stays empty and null is passed below, which
  // leaves the choice to WebKit.
  if (auto d = paths::data_dir(); d.ok()) data_dir = path_text(*d / "webview");
  if (auto c = paths::cache_dir(); c.ok()) cache_dir = path_text(*c / "webview");
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  // A persistent data manager keeps the page's local storage between runs.
  WebKitWebsiteDataManager* manager =
      webkit_website_data_manager_new("base-data-directory", data_dir.empty() ? nullptr : data_dir.c_str(),
                                      "base-cache-directory", cache_dir.empty() ? nullptr : cache_dir.c_str(), nullptr);
  WebKitWebContext* ctx = webkit_web_context_new_with_website_data_manager(manager);
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_object_unref(manager);
  // The shell's address is handed to WebKit as callback data, so the shell must stay in place for
  // as long as the context is in use.
  webkit_web_context_register_uri_scheme(ctx, kScheme, on_scheme_request, &shell, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(ctx);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  if (shell.automation) {
    webkit_web_context_set_automation_allowed(ctx, TRUE);
    g_signal_connect(ctx, "automation-started", G_CALLBACK(on_automation_started), &shell);
  }
  return ctx;
}

void create_window(Shell& shell, const WindowConfig& cfg) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), cfg.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), cfg.width, cfg.height);
  if (cfg.min_width > 0 || cfg.min_height > 0) {
    // Zeroed first, so a minimum set for one dimension leaves the other at 0; the mask tells GTK
    // to look at the minimum size alone.
    GdkGeometry hints{};
    hints.min_width = cfg.min_width;
    hints.min_height = cfg.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (cfg.center) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(GTK_WINDOW(window), cfg.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window), cfg.decorations);
  // Closing the window ends the application.
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), &shell);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The media server's address and token, for this application's pages only.
  const char* allow[] = {"morvela://app/*", nullptr};
  // Injected at document start, so the page's own scripts find the object ready when they run, and
  // in the top frame only, so embedded frames do not receive it.
  WebKitUserScript* script = webkit_user_script_new(media_script(shell).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  // These properties can be set only at construction, which is why the view is built with
  // g_object_new.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell.web_context,
                                            "user-content-manager", content, "is-controlled-by-automation",
                                            shell.automation ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  // Set before the connect calls below, which receive just the shell, and before loading, because
  // from_app_page compares each command's view with this pointer.
  shell.view = view;
  shell.window = window;
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &shell);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &shell);
  if (cfg.drag_drop) connect_drops(shell);
  connect_close(shell);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  std::string url = std::string(kOrigin) + "/" + cfg.url;
  // Starts after the signals are connected, so the first load already passes through the
  // navigation policy and the commit handler.
  webkit_web_view_load_uri(view, url.c_str());
  // A window configured as hidden still loads its page; it is just not shown or given focus here.
  if (cfg.visible) {
    gtk_widget_show_all(window);
    if (cfg.focus) gtk_window_present(GTK_WINDOW(window));
  }
}

void set_default_icon(const AppContext& ctx) {
  // Four bytes per pixel: a side of 32 would need exactly 4096. With any other size the icon is
  // skipped, since the pixbuf below is built on this layout.
  if (ctx.icon_rgba.size() != static_cast<size_t>(kIconSize) * kIconSize * 4) return;
  GBytes* bytes = g_bytes_new(ctx.icon_rgba.data(), ctx.icon_rgba.size());
  GdkPixbuf* icon = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, kIconSize, kIconSize, kIconSize * 4);
  gtk_window_set_default_icon(icon);
  g_object_unref(icon);
  g_bytes_unref(bytes);
}

gboolean on_ready(gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  // The configured windows first, then the setup hook.
  for (const auto& cfg : shell.context.windows) {
    // Any configuration after the first is ignored, because the shell has room for one window and
    // one view. With none configured the setup hook still runs.
    if (shell.window) break;  // one window, one web view
    create_window(shell, cfg);
  }
  if (shell.setup) shell.setup();
  return G_SOURCE_REMOVE;
}

}  // namespace

bool Shell::listens(const std::string& name) {
  std::lock_guard<std::mutex> lock(events.mu);
  auto it = events.listeners.find(name);
  return it != events.listeners.end() && it->second > 0;
}

// May be called from any thread: it touches only the locked queue and schedules the flush, leaving
// the web view to the main loop.
void Shell::emit(const std::string& name, std::string payload_json) {
  std::lock_guard<std::mutex> lock(events.mu);
  auto it = events.listeners.find(name);
  // Events nobody listens to are dropped, not kept for a later subscriber.
  if (it == events.listeners.end() || it->second <= 0) return;
  events.pending.emplace_back(name, std::move(payload_json));
  // One flush serves all events queued before it runs: three quick calls schedule a single
  // callback and reach the page as one script, in the order queued.
  if (!events.flush_scheduled) {
    events.flush_scheduled = true;
    // Default priority in place of the usual idle one, so that redraws and other busy sources do
    // not hold events back.
    g_idle_add_full(G_PRIORITY_DEFAULT, flush_events, this, nullptr);
  }
}

// Held by pointer so that the shell's address stays fixed while callbacks and closures refer to
// it.
struct Builder::Impl {
  Shell shell;
};

Builder::Builder(int argc, char** argv) : impl_(std::make_unique<Impl>()) {
  // Before any other thread runs and long before the web process is spawned
  // (it inherits the environment).
  apply_render_defaults();
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--automation") == 0) impl_->shell.automation = true;
}

Builder::~Builder() = default;

Builder& Builder::plugin(Plugin kind) {
  // A set, so registering a kind twice changes nothing, and the order of these calls does not
  // matter because run() goes through a fixed list.
  impl_->shell.plugins.insert(kind);
  return *this;
}

Builder& Builder::events(EventHookup hookup) {
  // Required: run() returns an error without it. As with the other hooks, a later call replaces
  // the earlier one.
  impl_->shell.event_hookup = std::move(hookup);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  impl_->shell.setup = std::move(hook);
  return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
  impl_->shell.handler = std::move(handler);
  return *this;
}

Status Builder::run(AppContext context) {
  Shell& shell = impl_->shell;
  // Missing hooks are reported before GTK is touched. The setup hook is optional and is tested
  // where it is called.
  if (!shell.event_hookup) return Err("no application state was registered");
  if (!shell.handler) return Err("no command handler was installed");
  shell.context = std::move(context);
  // Unlike gtk_init, this reports a missing display to the caller and does not end the process.
  if (!gtk_init_check(nullptr, nullptr)) return Err("cannot open the display");

  for (const auto& entry : shell.context.fs_scope) shell.scope.add_pattern(entry);
  // Built-in facilities, then those of each registered kind, in order.
  add_app_facilities(shell);
  add_window_facilities(shell);
  for (Plugin p : {Plugin::Shell, Plugin::Dialog, Plugin::FileSystem}) {
    if (!shell.plugins.count(p)) continue;
    if (p == Plugin::Dialog) add_dialog_facilities(shell);
    if (p == Plugin::FileSystem) add_fs_facilities(shell);
    if (p == Plugin::Shell) add_shell_facilities(shell);
  }
  // The page may call only what its permissions allow.
  for (auto it = shell.facilities.begin(); it != shell.facilities.end();) {
    // Permissions are listed without the prefix: a facility "plugin:a|b" is looked up as "a|b".
    // Facilities added before this loop must therefore have names that start with "plugin:".
    std::string key = it->first.substr(std::strlen("plugin:"));
    if (shell.context.allowed.count(key)) ++it;
    else it = shell.facilities.erase(it);
  }
  // Added after the filter, so these need no entry in the permissions; they exist only when the
  // command line asked for automation.
  if (shell.automation) add_automation_facilities(shell);

  // Has to succeed before the window is created, since the script given to the page contains the
  // server's address.
  if (auto started = shell.media.start(kOrigin); !started.ok()) return started;
  shell.event_hookup([&shell](const std::string& name, const std::string& payload) { shell.emit(name, payload); });
  set_default_icon(shell.context);
  shell.web_context = make_web_context(shell);

  // Queued now but run by gtk_main, so the window and the setup hook come to life inside a running
  // loop.
  g_idle_add_full(G_PRIORITY_DEFAULT, on_ready, &shell, nullptr);
  gtk_main();
  return ok_status();
}

}  // namespace morvela::gui
