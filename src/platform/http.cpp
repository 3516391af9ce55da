#include "platform/http.h"

#include <curl/curl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>

#include "common/text.h"
#include "platform/settings.h"

namespace morvela::http {

namespace {

std::once_flag g_init;

void global_init() {
  std::call_once(g_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MimeDeleter {
  void operator()(curl_mime* m) const { curl_mime_free(m); }
};

// Host part of an absolute URL, lower-cased, without brackets or port.
std::string url_host(const std::string& url) {
  CURLU* u = curl_url();
  if (!u) return "";
  std::string host;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* h = nullptr;
    if (curl_url_get(u, CURLUPART_HOST, &h, 0) == CURLUE_OK && h) {
      host = ascii_lower(h);
      curl_free(h);
    }
  }
  curl_url_cleanup(u);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return host;
}

bool ascii_alnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A positive number of seconds from the settings, or the fallback.
double seconds_setting(const char* name, double fallback) {
  auto v = parse_f64(setting(name));
  return v && *v > 0 ? *v : fallback;
}

bool is_loopback_host(const std::string& host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

// Per-transfer state shared with the callbacks.
struct Transfer {
  CURL* easy = nullptr;
  std::map<std::string, std::string> headers;
  bool started = false;
  const std::function<void(long, const std::map<std::string, std::string>&)>* on_start = nullptr;
  const std::function<bool(const char*, size_t)>* on_chunk = nullptr;
  std::string* collect = nullptr;  // whole-body mode
  bool aborted = false;
  // Stall watch: the bytes moved so far (both ways) and when that last changed.
  double stall_secs = 0;
  curl_off_t moved = 0;
  std::chrono::steady_clock::time_point moved_at = std::chrono::steady_clock::now();
  bool stalled = false;
  // The longer wait between a request sent whole and the first byte of its
  // answer; 0 when the request has none.
  double answer_secs = 0;
  bool answering = false;  // a header line of the server's answer has arrived
  bool unanswered = false;

  void start() {
    if (started) return;
    started = true;
    if (on_start && *on_start) {
      long code = 0;
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
      (*on_start)(code, headers);
    }
  }
};

size_t header_cb(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t len = size * n;
  t->answering = true;
  t->moved_at = std::chrono::steady_clock::now();
  std::string line(data, len);
  // A new status line starts a new response (redirects, interim answers):
  // only the last one's headers count.
  if (line.rfind("HTTP/", 0) == 0) {
    t->headers.clear();
    return len;
  }
  auto colon = line.find(':');
  if (colon == std::string::npos) return len;
  std::string name = ascii_lower(trim_ascii_space(std::string_view(line).substr(0, colon)));
  std::string value(trim_ascii_space(std::string_view(line).substr(colon + 1)));
  if (name.empty()) return len;
  auto it = t->headers.find(name);
  if (it == t->headers.end()) t->headers.emplace(name, value);
  else it->second += ", " + value;
  return len;
}

size_t write_cb(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t len = size * n;
  t->start();
  if (t->collect) {
    t->collect->append(data, len);
    return len;
  }
  if (t->on_chunk && *t->on_chunk) {
    if (!(*t->on_chunk)(data, len)) {
      t->aborted = true;
      return 0;  // makes libcurl stop with a write error
    }
  }
  return len;
}

// Bytes handed to the connection's socket that the peer has not yet
// acknowledged (or that are not sent yet): libcurl counts an upload as sent
// when the system has taken it, long before a slow link has carried it.
curl_off_t unacknowledged(CURL* easy) {
  curl_socket_t fd = CURL_SOCKET_BAD;
  if (curl_easy_getinfo(easy, CURLINFO_ACTIVESOCKET, &fd) != CURLE_OK || fd == CURL_SOCKET_BAD) return 0;
  int queued = 0;
  if (ioctl(fd, SIOCOUTQ, &queued) != 0 || queued < 0) return 0;
  return queued;
}

// libcurl calls this often while bytes move and about once a second while
// nothing does (connecting, waiting for an answer, a silent body).
int progress_cb(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow) {
  (void)dltotal;
  auto* t = static_cast<Transfer*>(user);
  auto now = std::chrono::steady_clock::now();
  // An upload moves as the peer acknowledges it, so a slow link carrying
  // the last of a body is not taken for a silent one.
  curl_off_t queued = unacknowledged(t->easy);
  curl_off_t moved = dlnow + ulnow - queued;
  if (moved != t->moved) {
    t->moved = moved;
    t->moved_at = now;
    return 0;
  }
  // The request is out whole once it is connected, its body handed over and
  // acknowledged; from then until the answer starts the server may be busy
  // computing it.
  curl_off_t pretransfer = 0;
  curl_easy_getinfo(t->easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
  bool awaiting = t->answer_secs > 0 && !t->answering && pretransfer > 0 && ulnow >= ultotal && queued == 0;
  double limit = awaiting ? t->answer_secs : t->stall_secs;
  if (std::chrono::duration<double>(now - t->moved_at).count() < limit) return 0;
  (awaiting ? t->unanswered : t->stalled) = true;
  return 1;  // makes libcurl stop with CURLE_ABORTED_BY_CALLBACK
}

// Header names and values, multipart fields and the method a request may have.
Status check_request(const Request& req) {
  for (const auto& [name, value] : req.headers) {
    if (name.empty() || has_control_chars(name) || name.find(':') != std::string::npos)
      return Err("invalid header name");
    if (has_control_chars(value)) return Err("invalid header value: control character");
  }
  for (const auto& p : req.multipart) {
    if (has_control_chars(p.name) || (p.filename && has_control_chars(*p.filename)) ||
        (p.content_type && has_control_chars(*p.content_type)))
      return Err("invalid multipart field: control character");
  }
  if (req.method != "GET" && req.method != "POST") return Err("unsupported method " + req.method);
  return ok_status();
}

// Where the request goes and how long it may take.
void set_transfer(CURL* c, const Request& req, Transfer& t) {
  curl_easy_setopt(c, CURLOPT_VERBOSE, 0L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  t.stall_secs = req.stall_secs && *req.stall_secs > 0 ? *req.stall_secs : stall_limit_secs();
  t.answer_secs = req.answer_secs && *req.answer_secs > 0 ? *req.answer_secs : 0;
  t.moved_at = std::chrono::steady_clock::now();
  // While a server computes its answer nothing moves for minutes: probes
  // find a link that died meanwhile (after 30 s of quiet, every 10 s).
  curl_easy_setopt(c, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(c, CURLOPT_TCP_KEEPIDLE, 30L);
  curl_easy_setopt(c, CURLOPT_TCP_KEEPINTVL, 10L);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progress_cb);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(c, CURLOPT_URL, req.url.c_str());
  // The first request may be plain http (loopback stand-ins); every
  // redirect must stay on https.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_UNRESTRICTED_AUTH, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (req.timeout_secs > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT, req.timeout_secs);
  if (req.connect_timeout_secs > 0) curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, req.connect_timeout_secs);
  // The proxy comes from the environment (libcurl reads http_proxy,
  // https_proxy, no_proxy itself); loopback never goes through one.
  if (is_loopback_host(url_host(req.url))) curl_easy_setopt(c, CURLOPT_PROXY, "");
  if (setting("NETWORK_PROXY_TUNNEL") == "1") curl_easy_setopt(c, CURLOPT_HTTPPROXYTUNNEL, 1L);
  // A proxy answers the tunnel it opens ("200 Connection established")
  // before the request is sent: only the server's own answer may end the
  // wait for an answer, and only its headers are the response's.
  curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
}

// The request's header lines, for as long as the transfer runs.
Result<std::unique_ptr<curl_slist, SlistDeleter>> header_lines(const Request& req) {
  curl_slist* list = nullptr;
  for (const auto& [name, value] : req.headers) {
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    curl_slist* next = curl_slist_append(list, line.c_str());
    if (!next) {
      curl_slist_free_all(list);
      return Err("out of memory");
    }
    list = next;
  }
  // No "Expect: 100-continue" round trip for large bodies.
  if (curl_slist* next = curl_slist_append(list, "Expect:")) list = next;
  return std::unique_ptr<curl_slist, SlistDeleter>(list);
}

// The body sent: multipart fields, a POST body, or none; the fields are kept
// for as long as the transfer runs.
std::unique_ptr<curl_mime, MimeDeleter> set_body(CURL* c, const Request& req) {
  std::unique_ptr<curl_mime, MimeDeleter> mime;
  if (!req.multipart.empty()) {
    mime.reset(curl_mime_init(c));
    for (const auto& p : req.multipart) {
      curl_mimepart* part = curl_mime_addpart(mime.get());
      curl_mime_name(part, p.name.c_str());
      curl_mime_data(part, p.value.data(), p.value.size());
      if (p.filename) curl_mime_filename(part, p.filename->c_str());
      if (p.content_type) curl_mime_type(part, p.content_type->c_str());
    }
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());
  } else if (req.method == "POST") {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, req.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }
  return mime;
}

// The transfer's outcome: the status code, or why there is none.
Result<long> outcome(CURL* c, CURLcode rc, Transfer& t, std::map<std::string, std::string>* out_headers) {
  if (t.aborted) return Err("aborted");
  if (t.stalled) return Err(stall_message(t.stall_secs));
  if (t.unanswered) return Err(no_answer_message(t.answer_secs));
  if (rc != CURLE_OK) return Err(curl_easy_strerror(rc));
  long code = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
  t.start();  // a response without a body still reports its start
  if (out_headers) *out_headers = std::move(t.headers);
  return code;
}

// Runs one request on a fresh handle. Exactly one of `collect` or
// `on_chunk` is used for the body.
Result<long> perform(const Request& req, Transfer& t, std::map<std::string, std::string>* out_headers) {
  TRY_STATUS(check_request(req));
  global_init();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return Err("could not create an HTTP client");
  CURL* c = easy.get();
  t.easy = c;
  set_transfer(c, req, t);
  TRY(auto headers, header_lines(req));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  auto mime = set_body(c, req);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, header_cb);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, write_cb);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  return outcome(c, curl_easy_perform(c), t, out_headers);
}

}  // namespace

Result<Response> send(const Request& req) {
  Response resp;
  Transfer t;
  t.collect = &resp.body;
  TRY(long code, perform(req, t, &resp.headers));
  resp.status = code;
  resp.status_text = status_text(code);
  return resp;
}

Result<long> stream(const Request& req,
                    const std::function<void(long, const std::map<std::string, std::string>&)>& on_start,
                    const std::function<bool(const char*, size_t)>& on_chunk) {
  Transfer t;
  t.on_start = &on_start;
  t.on_chunk = &on_chunk;
  return perform(req, t, nullptr);
}

std::string stall_message(double secs) {
  char n[32];
  std::snprintf(n, sizeof n, "%g", secs);
  return std::string("The connection stalled: nothing arrived for ") + n + " s. Check your connection and try again.";
}

bool is_stall(const std::string& error) { return error.rfind("The connection stalled: ", 0) == 0; }

std::string no_answer_message(double secs) {
  char n[32];
  bool minutes = secs >= 60 && std::fmod(secs, 60) == 0;
  std::snprintf(n, sizeof n, "%g", minutes ? secs / 60 : secs);
  return std::string("the server did not answer within ") + n + (minutes ? " min." : " s.");
}

double stall_limit_secs() {
  static const double secs = seconds_setting("NETWORK_STALL_SECS", 60);
  return secs;
}

double answer_limit_secs() {
  static const double secs = seconds_setting("NETWORK_ANSWER_SECS", 600);
  return secs;
}

std::string url_encode(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size() * 3);
  for (unsigned char ch : s) {
    if (ascii_alnum(ch) || ch == '-' || ch == '.' || ch == '_' || ch == '~') {
      out += static_cast<char>(ch);
    } else {
      out += '%';
      out += hex[ch >> 4];
      out += hex[ch & 15];
    }
  }
  return out;
}

std::string query_string(const std::vector<std::pair<std::string, std::string>>& params) {
  std::string out;
  for (const auto& [k, v] : params) {
    if (!out.empty()) out += '&';
    out += url_encode(k);
    out += '=';
    out += url_encode(v);
  }
  return out;
}

std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& params) {
  static const char* hex = "0123456789ABCDEF";
  auto enc = [](const std::string& v, std::string& out) {
    for (unsigned char ch : v) {
      if (ascii_alnum(ch) || ch == '*' || ch == '-' || ch == '.' || ch == '_') {
        out += static_cast<char>(ch);
      } else if (ch == ' ') {
        out += '+';
      } else {
        out += '%';
        out += hex[ch >> 4];
        out += hex[ch & 15];
      }
    }
  };
  std::string out;
  for (const auto& [k, v] : params) {
    if (!out.empty()) out += '&';
    enc(k, out);
    out += '=';
    enc(v, out);
  }
  return out;
}

std::string status_text(long status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "";
  }
}

std::string status_line(long status) {
  std::string text = status_text(status);
  return text.empty() ? std::to_string(status) : std::to_string(status) + " " + text;
}

Result<json> parse_json_body(const std::string& body) {
  try {
    return json::parse(body);
  } catch (const json::parse_error& e) {
    size_t pos = e.byte == 0 ? 0 : e.byte - 1;
    if (pos > body.size()) pos = body.size();
    size_t line = 1, col = 1;
    for (size_t i = 0; i < pos; ++i) {
      if (body[i] == '\n') {
        ++line;
        col = 1;
      } else {
        ++col;
      }
    }
    return Err("error decoding response body: invalid JSON at line " + std::to_string(line) + " column " +
               std::to_string(col));
  }
}

std::string redact_secret(std::string text, const std::string& secret) {
  if (secret.size() < 8) return text;
  size_t pos = 0;
  while ((pos = text.find(secret, pos)) != std::string::npos) {
    text.replace(pos, secret.size(), "[redacted]");
    pos += 10;
  }
  return text;
}

bool has_control_chars(const std::string& value) {
  for (unsigned char ch : value)
    if (ch < 0x20 || ch == 0x7f) return true;
  return false;
}

}  // namespace morvela::http
