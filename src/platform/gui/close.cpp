// Closing the window. A close request from the desktop (the title bar's
// button, Alt+F4, the window manager) does not end the application at once:
// the page is told and answers, so that an edit still waiting for its save, a
// question about unsaved changes or a running export is dealt with first.
// The page must acknowledge the request within a few seconds; one that does
// not (a hung or crashed web process) cannot answer at all, and the window
// closes. Once acknowledged, the page takes as long as it needs: the user's
// time over a question and a write already under way are never cut short.
#include "platform/gui/internal.h"

namespace morvela::gui {

namespace {

void destroy_window(Shell& shell) {
  CloseState& c = shell.close;
  if (c.ack_timer) {
    g_source_remove(c.ack_timer);
    c.ack_timer = 0;
  }
  c.with_page = false;
  if (!shell.window || c.closing) return;
  c.closing = true;
  gtk_widget_destroy(shell.window);
}

gboolean on_ack_overdue(gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  shell.close.ack_timer = 0;
  destroy_window(shell);
  return G_SOURCE_REMOVE;
}

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  CloseState& c = shell.close;
  if (c.closing) return FALSE;
  // A page that does not listen has nothing to finish.
  if (!shell.listens(kCloseRequested)) {
    destroy_window(shell);
    return TRUE;
  }
  // Each request is acknowledged on its own: a page that answered the first
  // and then hung still lets a second request close the window.
  uint32_t request = c.next_request++;
  c.with_page = true;
  if (!c.ack_timer) c.ack_timer = g_timeout_add(kCloseAckBoundMs, on_ack_overdue, &shell);
  shell.emit(kCloseRequested, dump(ojson{{"request", request}}));
  return TRUE;
}

// The page is gone: nothing can answer the request it was given, and its
// subscriptions went with it.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  {
    std::lock_guard<std::mutex> lock(shell.events.mu);
    shell.events.listeners.clear();
    shell.events.subscriptions.clear();
    shell.events.pending.clear();
  }
  if (shell.close.with_page) destroy_window(shell);
}

}  // namespace

void connect_close(Shell& shell) {
  g_signal_connect(shell.window, "delete-event", G_CALLBACK(on_delete_event), &shell);
  g_signal_connect(shell.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &shell);
}

void add_window_facilities(Shell& shell) {
  // The page has the request: from here on it decides, in its own time.
  shell.facilities["plugin:window|acknowledge_close"] = [](Shell& s, const Request& req, Responder respond) {
    Arguments call(req);
    auto request = call.u32("request");
    if (!request.ok()) return respond(request.err());
    if (s.close.ack_timer) {
      g_source_remove(s.close.ack_timer);
      s.close.ack_timer = 0;
    }
    respond(ojson(nullptr));
  };

  // The page's answer: close now, or keep the window (a question was declined,
  // or a write failed and the page said so).
  shell.facilities["plugin:window|answer_close"] = [](Shell& s, const Request& req, Responder respond) {
    Arguments call(req);
    auto request = call.u32("request");
    if (!request.ok()) return respond(request.err());
    auto close = call.boolean("close");
    if (!close.ok()) return respond(close.err());
    respond(ojson(nullptr));
    if (*close) destroy_window(s);
    else s.close.with_page = false;
  };
}

}  // namespace morvela::gui
