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

void on_data_received(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData* data, guint, guint, gpointer user) {
  Shell& shell = *static_cast<Shell*>(user);
  cancel_pending_leave(shell);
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
  shell.drag_paths = paths;
  if (!shell.drag_entered) {
    shell.drag_entered = true;
    shell.emit(kDragEnter, dump(ojson{{"paths", path_list(paths)}, {"position", position(shell, x, y)}}));
  }
}

gboolean on_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer user) {
  Shell& shell = *static_cast<Shell*>(user);
  cancel_pending_leave(shell);
  if (shell.drag_entered) shell.emit(kDragOver, dump(ojson{{"position", position(shell, x, y)}}));
  return FALSE;  // the web view goes on handling the drag
}

void on_leave(GtkWidget*, GdkDragContext*, guint, gpointer user) {
  Shell& shell = *static_cast<Shell*>(user);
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

gboolean on_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer user) {
  Shell& shell = *static_cast<Shell*>(user);
  cancel_pending_leave(shell);
  for (const auto& p : shell.drag_paths) shell.scope.allow_user_path(std::filesystem::path(p));
  shell.emit(kDragDrop, dump(ojson{{"paths", path_list(shell.drag_paths)}, {"position", position(shell, x, y)}}));
  shell.drag_paths.clear();
  shell.drag_entered = false;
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
}

}  // namespace morvela::gui
