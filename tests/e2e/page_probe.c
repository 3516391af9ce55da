// Loaded with LD_PRELOAD into the application for the real-window tests that
// must run the shell as users start it, without --automation (and so without
// WebDriver). It loads MORVELA_PROBE_URL (a path under the application's own
// origin) in place of the start page, runs the async function body in the file
// MORVELA_PROBE_SCRIPT once that page has loaded, writes the JSON of its
// result (or {"probeError": message}) to MORVELA_PROBE_OUT, and ends the process.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

static void write_out(const char* text) {
  const char* out = getenv("MORVELA_PROBE_OUT");
  if (!out) return;
  char part[4096];
  snprintf(part, sizeof part, "%s.part", out);
  FILE* f = fopen(part, "w");
  if (!f) return;
  fputs(text, f);
  fclose(f);
  rename(part, out);
}

static void on_result(GObject* view, GAsyncResult* result, gpointer data) {
  GError* error = NULL;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value) {
    char* json = jsc_value_to_json(value, 0);
    write_out(json ? json : "null");
    g_free(json);
    g_object_unref(value);
  } else {
    char* quoted = g_strescape(error ? error->message : "no result", NULL);
    char* json = g_strdup_printf("{\"probeError\":\"%s\"}", quoted);
    write_out(json);
    g_free(json);
    g_free(quoted);
    g_clear_error(&error);
  }
  _exit(0);
}

static void on_load(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  static int ran = 0;
  if (event != WEBKIT_LOAD_FINISHED || ran) return;
  ran = 1;
  gchar* body = NULL;
  const char* file = getenv("MORVELA_PROBE_SCRIPT");
  if (!file || !g_file_get_contents(file, &body, NULL, NULL)) {
    write_out("{\"probeError\":\"no probe script\"}");
    _exit(0);
  }
  webkit_web_view_call_async_javascript_function(view, body, -1, NULL, NULL, NULL, NULL, on_result, NULL);
  g_free(body);
}

void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri) {
  static void (*real)(WebKitWebView*, const gchar*) = NULL;
  if (!real) real = (void (*)(WebKitWebView*, const gchar*))dlsym(RTLD_NEXT, "webkit_web_view_load_uri");
  const char* url = getenv("MORVELA_PROBE_URL");
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load), NULL);
  real(view, url ? url : uri);
}
