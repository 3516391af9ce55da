#pragma once
// Shared between the shell's parts (window, transport, facilities, drops,
// media server). Main-thread objects unless a member says otherwise.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ipc/arguments.h"
#include "platform/fs_scope.h"
#include "platform/gui/media_server.h"
#include "platform/gui/shell.h"

namespace morvela::gui {

// The scheme the interface is served on, and the page's origin.
inline constexpr const char* kScheme = "morvela";
inline constexpr const char* kOrigin = "morvela://app";

struct Shell;
struct DialogRun;

// --automation only: an answer a test gave for the next file dialog.
struct DialogAnswer {
  std::string kind;                               // "open", "save" or "folder"
  std::optional<std::vector<std::string>> paths;  // nullopt: the dialog is cancelled
  Responder done;                                 // told which dialog it answered, and its options
};

// A framework facility: answers through `respond`, now or later.
using Facility = std::function<void(Shell&, const Request&, Responder)>;

// Events waiting to be delivered to the page, batched per main-loop turn.
struct EventQueue {
  std::mutex mu;
  std::map<std::string, int> listeners;           // event → live subscriptions
  std::map<uint32_t, std::string> subscriptions;  // subscription id → event
  uint32_t next_id = 1;
  std::vector<std::pair<std::string, std::string>> pending;  // name, JSON payload
  bool flush_scheduled = false;
};

// A close request from the desktop while the page decides (see close.cpp).
struct CloseState {
  uint32_t next_request = 1;
  guint ack_timer = 0;     // running while the page has not acknowledged
  bool with_page = false;  // the page holds a request it has not answered
  bool closing = false;    // the window is being destroyed
};

// How long the page has to acknowledge a close request before the window
// closes without it.
inline constexpr guint kCloseAckBoundMs = 5000;

struct Shell {
  EventHookup event_hookup;
  AppContext context;
  bool automation = false;
  std::set<Plugin> plugins;
  SetupHook setup;
  InvokeHandler handler;
  std::map<std::string, Facility> facilities;  // "plugin:dialog|open" → body

  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitWebContext* web_context = nullptr;

  FsScope scope;
  EventQueue events;
  MediaServer media;

  // Drag in progress over the window: the paths offered and whether the
  // page was told it entered.
  std::vector<std::string> drag_paths;
  bool drag_entered = false;
  guint drag_leave_source = 0;
  bool drops_connected = false;

  // --automation only: answers waiting for a dialog, and dialogs shown while
  // no answer was waiting (the next answer goes to the oldest).
  std::deque<DialogAnswer> dialog_answers;
  std::deque<DialogRun*> open_dialogs;

  CloseState close;

  // Queues one event for the page if it listens to it; any thread.
  void emit(const std::string& name, std::string payload_json);
  // Whether the page listens to the event now; any thread.
  bool listens(const std::string& name);
};

// Facility registration by kind.
void add_app_facilities(Shell& shell);
void add_dialog_facilities(Shell& shell);
void add_fs_facilities(Shell& shell);
void add_shell_facilities(Shell& shell);
void add_automation_facilities(Shell& shell);
// The page's acknowledgement of a close request and its answer.
void add_window_facilities(Shell& shell);

// The window's close requests go to the page first.
void connect_close(Shell& shell);

// Native file drops on the web view become "enter"/"over"/"drop"/"leave" events.
void connect_drops(Shell& shell);

// --automation only: runs the drop handling as the web view's drag signals
// would, in widget coordinates. `step` is "over" (the files are dragged to the
// position), "drop" (dragged there, then dropped) or "leave" (dragged away).
Status simulate_drag(Shell& shell, const std::string& step, const std::vector<std::string>& paths, int x, int y);

// --automation only: gives `answer` to the oldest dialog waiting for one, or
// keeps it for the next dialog the page opens.
void answer_dialog(Shell& shell, DialogAnswer answer);

// Event names the page subscribes to for file drops.
inline constexpr const char* kDragEnter = "morvela://drag-enter";
inline constexpr const char* kDragOver = "morvela://drag-over";
inline constexpr const char* kDragDrop = "morvela://drag-drop";
inline constexpr const char* kDragLeave = "morvela://drag-leave";
// The event that tells the page the window was asked to close.
inline constexpr const char* kCloseRequested = "morvela://close-requested";

}  // namespace morvela::gui
