// Native open and save dialogs. Anything but ACCEPT is a cancel (null). Every
// path the user picks joins the file-system scope for the rest of the run.
#include <filesystem>

#include "common/text.h"
#include "platform/gui/internal.h"

namespace morvela::gui {

namespace fs = std::filesystem;

// One dialog from the page's request to its answer.
struct DialogRun {
  Shell* shell;
  Responder respond;
  bool multiple;
  std::string kind;  // "open", "save" or "folder"
  ojson options;     // what the page asked for, as the tests see it
  GtkFileChooserNative* dialog;
};

namespace {

// Extensions match in any letter case ("MP4" as "mp4").
std::string pattern_for(const std::string& ext) {
  if (ext == "*") return "*";
  std::string p = "*.";
  for (char c : ext) {
    if (g_ascii_isalpha(c)) {
      p += '[';
      p += ascii_lower(c);
      p += g_ascii_toupper(c);
      p += ']';
    } else if (c == '[' || c == ']' || c == '*' || c == '?') {
      p += '[';
      p += c;
      p += ']';
    } else {
      p += c;
    }
  }
  return p;
}

void add_filters(GtkFileChooser* chooser, const json& filters) {
  if (!filters.is_array()) return;
  for (const auto& f : filters) {
    if (!f.is_object()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    std::string name = f.contains("name") && f["name"].is_string() ? f["name"].get<std::string>() : "";
    gtk_file_filter_set_name(filter, name.c_str());
    if (f.contains("extensions") && f["extensions"].is_array())
      for (const auto& e : f["extensions"])
        if (e.is_string()) gtk_file_filter_add_pattern(filter, pattern_for(e.get<std::string>()).c_str());
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

std::string opt_text(const json& args, const char* key) {
  if (!args.is_object()) return {};
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool opt_bool(const json& args, const char* key) {
  if (!args.is_object()) return false;
  auto it = args.find(key);
  return it != args.end() && it->is_boolean() && it->get<bool>();
}

void end(DialogRun* run, Result<ojson> answer) {
  auto& open = run->shell->open_dialogs;
  for (auto it = open.begin(); it != open.end(); ++it)
    if (*it == run) {
      open.erase(it);
      break;
    }
  run->respond(std::move(answer));
  g_object_unref(run->dialog);
  delete run;
}

// The one way a dialog ends: the picked paths (none for a cancel) join the
// file-system scope and become the page's answer. A file opened also admits
// its folder's entries for testing and creating (batch outputs beside it).
void finish(DialogRun* run, const std::vector<std::string>* picked) {
  ojson answer = nullptr;
  if (picked) {
    ojson list = ojson::array();
    for (const auto& name : *picked) {
      run->shell->scope.allow_user_path(fs::path(name), run->kind == "open");
      list.push_back(utf8_lossy(name));
    }
    if (run->multiple) answer = list;
    else if (!list.empty()) answer = list[0];
  }
  end(run, std::move(answer));
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* run = static_cast<DialogRun*>(data);
  if (response != GTK_RESPONSE_ACCEPT) return finish(run, nullptr);
  std::vector<std::string> picked;
  GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
  for (GSList* f = files; f; f = f->next) picked.emplace_back(static_cast<char*>(f->data));
  g_slist_free_full(files, g_free);
  finish(run, &picked);
}

// A test's answer in place of the person at the dialog. A wrong kind, a
// relative path or several paths where one is asked for fail both calls, so a
// test never passes on a dialog it did not mean.
void give_answer(DialogRun* run, DialogAnswer answer) {
  auto a = [](const std::string& kind) { return (kind == "open" ? "an " : "a ") + kind; };
  std::string wrong;
  if (answer.kind != run->kind)
    wrong = "the test answered " + a(answer.kind) + " dialog, but the page opened " + a(run->kind) + " dialog";
  else if (answer.paths && answer.paths->empty())
    wrong = "a dialog answer needs at least one path (or none, to cancel)";
  else if (answer.paths && answer.paths->size() > 1 && !run->multiple)
    wrong = "the page's " + run->kind + " dialog takes one path, the test gave " + std::to_string(answer.paths->size());
  if (answer.paths)
    for (const auto& p : *answer.paths)
      if (wrong.empty() && !fs::path(p).is_absolute()) wrong = "a dialog answers absolute paths only, not " + p;
  if (!wrong.empty()) {
    answer.done(Err(wrong));
    return end(run, Err(wrong));
  }
  ojson asked = run->options;
  finish(run, answer.paths ? &*answer.paths : nullptr);
  answer.done(std::move(asked));
}

void show(Shell& shell, const Request& req, Responder respond, bool save) {
  const json& args = req.raw ? json::object() : req.args;
  bool directory = !save && opt_bool(args, "directory");
  bool multiple = !save && opt_bool(args, "multiple");
  std::string title = opt_text(args, "title");
  std::string kind = save ? "save" : directory ? "folder" : "open";
  GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                            : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title.empty() ? nullptr : title.c_str(),
                                                             shell.window ? GTK_WINDOW(shell.window) : nullptr, action,
                                                             save        ? "_Save"
                                                             : directory ? "_Select"
                                                                         : "_Open",
                                                             "_Cancel");
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (args.is_object() && args.contains("filters")) add_filters(chooser, args["filters"]);

  std::string default_path = opt_text(args, "defaultPath");
  if (!default_path.empty()) {
    std::error_code ec;
    fs::path p(default_path);
    if (fs::is_directory(p, ec)) {
      gtk_file_chooser_set_current_folder(chooser, p.c_str());
    } else if (save) {
      if (p.has_parent_path() && fs::is_directory(p.parent_path(), ec))
        gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
      gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
    } else if (fs::exists(p, ec)) {
      gtk_file_chooser_set_filename(chooser, p.c_str());
    }
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  ojson options{{"kind", kind},
                {"title", title},
                {"defaultPath", default_path},
                {"multiple", multiple},
                {"filters",
                 args.is_object() && args.contains("filters") ? ojson::parse(dump(args["filters"])) : ojson::array()}};
  // The request stays open while the dialog is up; the answer comes later.
  auto* run = new DialogRun{&shell, std::move(respond), multiple, kind, std::move(options), dialog};
  if (shell.automation && !shell.dialog_answers.empty()) {
    DialogAnswer answer = std::move(shell.dialog_answers.front());
    shell.dialog_answers.pop_front();
    return give_answer(run, std::move(answer));
  }
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), run);
  if (shell.automation) shell.open_dialogs.push_back(run);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

void answer_dialog(Shell& shell, DialogAnswer answer) {
  if (shell.open_dialogs.empty()) {
    shell.dialog_answers.push_back(std::move(answer));
    return;
  }
  DialogRun* run = shell.open_dialogs.front();
  g_signal_handlers_disconnect_by_func(run->dialog, reinterpret_cast<gpointer>(on_response), run);
  gtk_native_dialog_hide(GTK_NATIVE_DIALOG(run->dialog));
  give_answer(run, std::move(answer));
}

void add_dialog_facilities(Shell& shell) {
  shell.facilities["plugin:dialog|open"] = [](Shell& s, const Request& req, Responder respond) {
    show(s, req, std::move(respond), false);
  };
  shell.facilities["plugin:dialog|save"] = [](Shell& s, const Request& req, Responder respond) {
    show(s, req, std::move(respond), true);
  };
}

}  // namespace morvela::gui
