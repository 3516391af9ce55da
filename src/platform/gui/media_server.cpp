/*
 * Serves local files over loopback HTTP to callers that know a random token. start() fills a
 * State, launches a thread that owns the libsoup server, and waits for that thread to report its
 * port or an error before it builds the base URL. From then on the server calls handle() on its
 * own thread; it checks method, token and file type in that order and answers with the mapped
 * file. The token and origin are written before the thread starts and only read afterwards, so
 * they need no lock.
 */
#include "platform/gui/media_server.h"

#include <fcntl.h>
#include <libsoup/soup.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <future>

#include "platform/assets.h"

namespace morvela::gui {

// Stays allocated after the MediaServer is destroyed, because the detached thread still uses it.
struct MediaServer::State {
  std::string token;
  std::string origin;
  GMainContext* context = nullptr;
  SoupServer* server = nullptr;
};

namespace {

std::string random_token() {
  unsigned char bytes[32];
  size_t got = 0;
  // getrandom may return fewer bytes than asked for or be interrupted, so the loop continues from
  // what it has until all 32 are filled.
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<size_t>(n);
  }
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    // High half first: byte 0x3f becomes "3f", so 32 bytes give 64 characters that need no
    // escaping in a URL.
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Differences are gathered over the whole length with no early exit, so the time taken does not
  // depend on where the first one lies.
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

void refuse(SoupServerMessage* msg, guint status) {
  soup_server_message_set_status(msg, status, nullptr);
  soup_server_message_set_response(msg, "text/plain", SOUP_MEMORY_STATIC, "", 0);
}

void handle(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer data) {
  auto* st = static_cast<MediaServer::State*>(data);
  const char* method = soup_server_message_get_method(msg);
  if (std::strcmp(method, "GET") != 0 && std::strcmp(method, "HEAD") != 0) {
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Allow", "GET, HEAD");
    return refuse(msg, SOUP_STATUS_METHOD_NOT_ALLOWED);
  }
  // "/TOKEN/absolute/path", the path percent-encoded.
  std::string_view raw = g_uri_get_path(soup_server_message_get_uri(msg));
  std::string prefix = "/" + st->token;
  // With a 64-character token the prefix is 65 long, so a path of 66 characters or fewer, such as
  // "/TOKEN/", is refused. This length test must come first: it keeps the index after the prefix
  // in range.
  if (raw.size() <= prefix.size() + 1 || !same_text(raw.substr(0, prefix.size()), prefix) || raw[prefix.size()] != '/')
    return refuse(msg, SOUP_STATUS_FORBIDDEN);
  // The slash after the token is kept as the root of the file path: "/TOKEN/a/b%20c.png" gives
  // "/a/b%20c.png", then "/a/b c.png". Decoding fails on a malformed escape or an encoded NUL.
  std::string encoded(raw.substr(prefix.size()));
  char* decoded = g_uri_unescape_string(encoded.c_str(), nullptr);
  if (!decoded) return refuse(msg, SOUP_STATUS_BAD_REQUEST);
  std::string path(decoded);
  g_free(decoded);

  // Regular files only: no folders, devices or pipes.
  struct stat sb;
  if (::stat(path.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode)) return refuse(msg, SOUP_STATUS_NOT_FOUND);
  // O_NONBLOCK keeps the open from hanging if a pipe has taken the file's place since the check
  // above; the fstat below then tests what was really opened.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return refuse(msg, SOUP_STATUS_NOT_FOUND);
  if (::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) {
    ::close(fd);
    return refuse(msg, SOUP_STATUS_NOT_FOUND);
  }
  GBytes* bytes = nullptr;
  if (sb.st_size == 0) {
    bytes = g_bytes_new(nullptr, 0);
  } else {
    GMappedFile* mapped = g_mapped_file_new_from_fd(fd, FALSE, nullptr);
    if (mapped) {
      // The bytes hold their own reference to the mapping, so both the mapping handle and the
      // descriptor can be released before the response is sent.
      bytes = g_mapped_file_get_bytes(mapped);
      g_mapped_file_unref(mapped);
    }
  }
  ::close(fd);
  if (!bytes) return refuse(msg, SOUP_STATUS_INTERNAL_SERVER_ERROR);

  SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
  soup_message_headers_replace(headers, "Content-Type", mime_type_for(path).c_str());
  soup_message_headers_replace(headers, "Accept-Ranges", "bytes");
  soup_message_headers_replace(headers, "Cache-Control", "no-cache");
  // Canvas reads and font loads from the page are cross-origin: allow them
  // for the application's own origin and nobody else.
  const char* origin = soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "Origin");
  if (origin && st->origin == origin) soup_message_headers_replace(headers, "Access-Control-Allow-Origin", origin);
  // Sent even when the origin did not match, since the answer depends on that header either way.
  soup_message_headers_replace(headers, "Vary", "Origin");
  // The whole body is set at once, so the server answers Range requests (206) itself.
  soup_message_body_append_bytes(soup_server_message_get_response_body(msg), bytes);
  g_bytes_unref(bytes);
  soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
}

}  // namespace

MediaServer::~MediaServer() {
  // The server lives as long as the process; its thread is never joined.
  if (thread_.joinable()) thread_.detach();
}

Status MediaServer::start(const std::string& allowed_origin) {
  state_ = new State;
  state_->token = random_token();
  state_->origin = allowed_origin;
  std::promise<Result<int>> ready;
  auto ready_future = ready.get_future();
  State* st = state_;
  thread_ = std::thread([st, &ready] {
    st->context = g_main_context_new();
    // Must come before the server is set up, so that its sources attach to this context and
    // handle() runs on this thread instead of the GTK one.
    g_main_context_push_thread_default(st->context);
    st->server = soup_server_new("server-header", "", nullptr);
    soup_server_add_handler(st->server, nullptr, handle, st, nullptr);
    GError* error = nullptr;
    // Port 0 lets the system pick a free port; the number chosen is read back from the server's
    // URI below.
    if (!soup_server_listen_local(st->server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
      ready.set_value(Err(std::string("cannot start the media server: ") + (error ? error->message : "unknown error")));
      if (error) g_error_free(error);
      return;
    }
    GSList* uris = soup_server_get_uris(st->server);
    int port = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : -1;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    ready.set_value(port);
    GMainLoop* loop = g_main_loop_new(st->context, FALSE);
    g_main_loop_run(loop);
  });
  // Blocks until the thread has reported, which also keeps the promise it holds by reference alive
  // until then.
  Result<int> port = ready_future.get();
  if (!port.ok()) {
    // On failure the thread returns right after reporting, so the join is short and leaves the
    // destructor nothing to detach.
    thread_.join();
    return port.err();
  }
  base_ = "http://127.0.0.1:" + std::to_string(*port) + "/" + state_->token;
  return ok_status();
}

}  // namespace morvela::gui
