// Files dragged onto the window. The page never sees paths itself: the web
// view's drag signals give them natively ("drag-data-received" fires while
// dragging, "drag-drop" gives the drop position), and they are forwarded to the
// page as events. Positions are in physical pixels.
#include <filesystem>

#include "common/text.h"
#include "platform/gui/internal.h"

namespace morvela::gui {

namespace {

ojson position(Shell& shell, gint x, gint y) {
  int scale = gtk_widget_get_scale_factor(GTK_WIDGET(shell.view));
  return ojson{{"x", x * scale}, {"y", y * scale}};
}

ojson path_list(const std::vector<std::string>& paths) {
  ojson list = ojson::array();
  for (const auto& p : paths) list.push_back(utf8_lossy(p));
  return list;
}

void cancel_pending_leave(Shell& shell) {
  if (shell.drag_leave_source) {
    g_source_remove(shell.drag_leave_source);
    shell.drag_leave_source = 0;
  }
}

// The drag's offer: the paths, and on the first offer the page's "enter".
void offer(Shell& shell, std::vector<std::string> paths, gint x, gint y) {
  cancel_pending_leave(shell);
  shell.drag_paths = std::move(paths);
  if (!shell.drag_entered) {
    shell.drag_entered = true;
    shell.emit(kDragEnter, dump(ojson{{"paths", path_list(shell.drag_paths)}, {"position", position(shell, x, y)}}));
  }
}

void motion(Shell& shell, gint x, gint y) {
  cancel_pending_leave(shell);
  if (shell.drag_entered) shell.emit(kDragOver, dump(ojson{{"position", position(shell, x, y)}}));
}

void leave(Shell& shell) {
  if (!shell.drag_entered) return;
  // GTK sends a leave just before every drop: report it only when no drop follows.
  cancel_pending_leave(shell);
  shell.drag_leave_source = g_idle_add(
      [](gpointer d) -> gboolean {
        Shell& s = *static_cast<Shell*>(d);
        s.drag_leave_source = 0;
        s.drag_entered = false;
        s.drag_paths.clear();
        s.emit(kDragLeave, "{}");
        return G_SOURCE_REMOVE;
      },
      &shell);
}

void drop(Shell& shell, gint x, gint y) {
  cancel_pending_leave(shell);
  for (const auto& p : shell.drag_paths) shell.scope.allow_user_path(std::filesystem::path(p), true);
  shell.emit(kDragDrop, dump(ojson{{"paths", path_list(shell.drag_paths)}, {"position", position(shell, x, y)}}));
  shell.drag_paths.clear();
  shell.drag_entered = false;
}

void on_data_received(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData* data, guint, guint,
                      gpointer user) {
  std::vector<std::string> paths;
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    for (gchar** u = uris; *u; ++u) {
      if (gchar* file = g_filename_from_uri(*u, nullptr, nullptr)) {
        paths.emplace_back(file);
        g_free(file);
      }
    }
    g_strfreev(uris);
  }
  offer(*static_cast<Shell*>(user), std::move(paths), x, y);
}

gboolean on_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer user) {
  motion(*static_cast<Shell*>(user), x, y);
  return FALSE;  // the web view goes on handling the drag
}

void on_leave(GtkWidget*, GdkDragContext*, guint, gpointer user) { leave(*static_cast<Shell*>(user)); }

gboolean on_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer user) {
  drop(*static_cast<Shell*>(user), x, y);
  // The drop is the page's to handle; the web view must not open the file.
  gtk_drag_finish(context, TRUE, FALSE, time);
  return TRUE;
}

}  // namespace

void connect_drops(Shell& shell) {
  GtkWidget* view = GTK_WIDGET(shell.view);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data_received), &shell);
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), &shell);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), &shell);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), &shell);
  shell.drops_connected = true;
}

// The signals' order in a real drag: motion, the offer, more motion; a drop
// comes right after a leave.
Status simulate_drag(Shell& shell, const std::string& step, const std::vector<std::string>& paths, int x, int y) {
  if (!shell.drops_connected) return Err("file drops are off for this window");
  if (step != "over" && step != "drop" && step != "leave") return Err("step must be \"over\", \"drop\" or \"leave\"");
  if (step == "leave") {
    leave(shell);
    return ok_status();
  }
  for (const auto& p : paths)
    if (!std::filesystem::path(p).is_absolute()) return Err("dropped paths must be absolute, not " + p);
  motion(shell, x, y);
  offer(shell, paths, x, y);
  motion(shell, x, y);
  if (step == "drop") {
    leave(shell);
    drop(shell, x, y);
  }
  return ok_status();
}

}  // namespace morvela::gui
