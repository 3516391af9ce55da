#pragma once
// A small HTTP/1.1 server on 127.0.0.1 (ephemeral port) standing in for a
// remote service in tests. It records every request (method, target with
// query, headers, body) and answers from a script: a queue of replies, or a
// handler function. A reply may instead close the connection abruptly.
// A reply may also fall silent part-way, or trickle its body slowly, or
// think a while before it answers; or the server may stop taking a request's
// body part-way.
// One request per connection ("Connection: close"); bodies sent with
// Content-Length or chunked transfer coding are both read.
//
//   HttpServer srv;
//   srv.push({200, {{"Content-Type", "application/json"}}, R"({"ok":true})"});
//   ... point the code at srv.url() ...
//   auto reqs = srv.requests();
//
// Header-only so any test suite can include it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace morvela::test {

struct HttpRecorded {
  std::string method;
  std::string target;                                            // path and query as sent ("/v1/listen?model=x")
  std::vector<std::pair<std::string, std::string>> header_list;  // as sent, in order
  std::map<std::string, std::string> headers;                    // lower-case names
  std::string body;

  std::string path() const { return target.substr(0, target.find('?')); }
  std::string query() const {
    auto q = target.find('?');
    return q == std::string::npos ? "" : target.substr(q + 1);
  }
  std::string header(const std::string& lower_name) const {
    auto it = headers.find(lower_name);
    return it == headers.end() ? "" : it->second;
  }
  bool has_header(const std::string& lower_name) const { return headers.count(lower_name) > 0; }
};

struct HttpReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool close_abruptly = false;  // read the request, then close without answering
  bool no_answer = false;       // read the request, then say nothing (see silent_for)
  std::string reason;           // reason phrase; empty = a standard one
  // When set, sends the headers and only this many bytes of the body, then
  // closes (a transfer cut short).
  std::optional<size_t> truncate_body_at;
  // When set, sends the headers and only this many bytes of the body, then
  // falls silent with the connection open until the client gives up (or
  // `silent_for` has passed, when the connection is closed).
  std::optional<size_t> silent_after;
  std::chrono::milliseconds silent_for{20000};
  // When set, the body goes out in pieces of this size with `pause` between
  // them (a slow connection that keeps moving).
  size_t piece_size = 0;
  std::chrono::milliseconds pause{0};
  // Once the whole request is in, says nothing for this long before it
  // answers (a service computing its whole answer first).
  std::chrono::milliseconds answer_after{0};
  // Reads the request's head and then nothing more, for `silent_for`: an
  // upload the server stops taking. Only for a queued reply.
  bool stop_reading = false;
};

inline HttpReply json_reply(int status, std::string body) {
  return HttpReply{status, {{"Content-Type", "application/json"}}, std::move(body)};
}
inline HttpReply abrupt_close() {
  HttpReply r;
  r.close_abruptly = true;
  return r;
}

struct MultipartField {
  std::string name;
  std::optional<std::string> filename;
  std::optional<std::string> content_type;
  std::string value;
};

class HttpServer {
 public:
  using Handler = std::function<HttpReply(const HttpRecorded&)>;

  HttpServer() {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listen_fd_, 64);
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { loop(); });
  }
  ~HttpServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(listen_fd_);
  }
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" (no trailing slash).
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Queues a reply for the next request (used before the handler).
  void push(HttpReply r) {
    std::lock_guard<std::mutex> g(mu_);
    queue_.push_back(std::move(r));
  }
  // Answers every request not served from the queue.
  void set_handler(Handler h) {
    std::lock_guard<std::mutex> g(mu_);
    handler_ = std::move(h);
  }
  std::vector<HttpRecorded> requests() const {
    std::lock_guard<std::mutex> g(mu_);
    return requests_;
  }
  size_t request_count() const {
    std::lock_guard<std::mutex> g(mu_);
    return requests_.size();
  }
  // Connections accepted, including ones that never sent a whole request.
  size_t connection_count() const { return connections_.load(); }
  void clear() {
    std::lock_guard<std::mutex> g(mu_);
    requests_.clear();
  }

  // Splits a multipart/form-data body (boundary taken from `content_type`,
  // the request's Content-Type header) into its fields, in order.
  static std::vector<MultipartField> parse_multipart(const std::string& body, const std::string& content_type) {
    std::vector<MultipartField> out;
    auto bpos = content_type.find("boundary=");
    if (bpos == std::string::npos) return out;
    std::string boundary = content_type.substr(bpos + 9);
    if (!boundary.empty() && boundary.front() == '"') boundary = boundary.substr(1, boundary.find('"', 1) - 1);
    auto semi = boundary.find(';');
    if (semi != std::string::npos) boundary = boundary.substr(0, semi);
    const std::string delim = "--" + boundary;
    size_t pos = body.find(delim);
    while (pos != std::string::npos) {
      pos += delim.size();
      if (body.compare(pos, 2, "--") == 0) break;
      if (body.compare(pos, 2, "\r\n") == 0) pos += 2;
      size_t head_end = body.find("\r\n\r\n", pos);
      if (head_end == std::string::npos) break;
      std::string head = body.substr(pos, head_end - pos);
      size_t next = body.find("\r\n" + delim, head_end + 4);
      if (next == std::string::npos) break;
      MultipartField f;
      f.value = body.substr(head_end + 4, next - head_end - 4);
      size_t ls = 0;
      while (ls < head.size()) {
        size_t le = head.find("\r\n", ls);
        if (le == std::string::npos) le = head.size();
        std::string line = head.substr(ls, le - ls);
        std::string lname = lower(line.substr(0, line.find(':')));
        if (lname == "content-disposition") {
          f.name = param(line, "name");
          auto fn = param_opt(line, "filename");
          if (fn) f.filename = fn;
        } else if (lname == "content-type") {
          f.content_type = trim(line.substr(line.find(':') + 1));
        }
        ls = le + 2;
      }
      out.push_back(std::move(f));
      pos = next + 2;
    }
    return out;
  }

  // "a=1&b=2" into ordered pairs (values percent-decoded, '+' as space).
  static std::vector<std::pair<std::string, std::string>> parse_query(const std::string& q) {
    std::vector<std::pair<std::string, std::string>> out;
    size_t i = 0;
    while (i <= q.size() && !q.empty()) {
      size_t amp = q.find('&', i);
      if (amp == std::string::npos) amp = q.size();
      std::string kv = q.substr(i, amp - i);
      auto eq = kv.find('=');
      if (eq == std::string::npos) out.emplace_back(decode(kv), "");
      else out.emplace_back(decode(kv.substr(0, eq)), decode(kv.substr(eq + 1)));
      i = amp + 1;
      if (amp == q.size()) break;
    }
    return out;
  }

 private:
  static std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }
  static std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
  }
  static std::optional<std::string> param_opt(const std::string& line, const std::string& key) {
    std::string pat = "; " + key + "=\"";
    auto p = line.find(pat);
    if (p == std::string::npos) return std::nullopt;
    p += pat.size();
    auto e = line.find('"', p);
    return line.substr(p, e - p);
  }
  static std::string param(const std::string& line, const std::string& key) {
    return param_opt(line, key).value_or("");
  }
  static std::string decode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '%' && i + 2 < s.size()) {
        out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else if (s[i] == '+') {
        out += ' ';
      } else {
        out += s[i];
      }
    }
    return out;
  }
  static const char* reason_for(int status) {
    switch (status) {
      case 200: return "OK";
      case 201: return "Created";
      case 204: return "No Content";
      case 206: return "Partial Content";
      case 301: return "Moved Permanently";
      case 302: return "Found";
      case 307: return "Temporary Redirect";
      case 400: return "Bad Request";
      case 401: return "Unauthorized";
      case 403: return "Forbidden";
      case 404: return "Not Found";
      case 413: return "Payload Too Large";
      case 429: return "Too Many Requests";
      case 500: return "Internal Server Error";
      case 502: return "Bad Gateway";
      case 503: return "Service Unavailable";
      default: return "Status";
    }
  }

  void loop() {
    while (!stop_) {
      pollfd p{listen_fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ++connections_;
      serve(fd);
      ::close(fd);
    }
  }

  // Reads until `buf` holds at least `n` bytes; false on end or stop.
  bool fill(int fd, std::string& buf, size_t n) {
    char tmp[65536];
    while (buf.size() < n) {
      pollfd p{fd, POLLIN, 0};
      int pr = ::poll(&p, 1, 50);
      if (stop_) return false;
      if (pr <= 0) continue;
      ssize_t r = ::recv(fd, tmp, sizeof tmp, 0);
      if (r <= 0) return false;
      buf.append(tmp, static_cast<size_t>(r));
    }
    return true;
  }
  bool fill_until(int fd, std::string& buf, const std::string& marker, size_t from, size_t& at) {
    for (;;) {
      at = buf.find(marker, from);
      if (at != std::string::npos) return true;
      if (!fill(fd, buf, buf.size() + 1)) return false;
    }
  }

  void serve(int fd) {
    std::string buf;
    size_t head_end = 0;
    if (!fill_until(fd, buf, "\r\n\r\n", 0, head_end)) return;
    HttpRecorded rec;
    std::string head = buf.substr(0, head_end);
    size_t le = head.find("\r\n");
    std::string request_line = head.substr(0, le);
    auto sp1 = request_line.find(' ');
    auto sp2 = request_line.rfind(' ');
    rec.method = request_line.substr(0, sp1);
    rec.target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t ls = le == std::string::npos ? head.size() : le + 2;
    while (ls < head.size()) {
      size_t e = head.find("\r\n", ls);
      if (e == std::string::npos) e = head.size();
      std::string line = head.substr(ls, e - ls);
      auto colon = line.find(':');
      if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        std::string value = trim(line.substr(colon + 1));
        rec.header_list.emplace_back(name, value);
        rec.headers[lower(name)] = value;
      }
      ls = e + 2;
    }
    size_t body_start = head_end + 4;
    std::optional<std::chrono::milliseconds> unread_for;
    {
      std::lock_guard<std::mutex> g(mu_);
      if (!queue_.empty() && queue_.front().stop_reading) {
        unread_for = queue_.front().silent_for;
        queue_.pop_front();
        requests_.push_back(rec);
      }
    }
    if (unread_for) {
      wait_quietly(*unread_for);
      return;
    }
    if (lower(rec.header("transfer-encoding")).find("chunked") != std::string::npos) {
      size_t pos = body_start;
      for (;;) {
        size_t eol = 0;
        if (!fill_until(fd, buf, "\r\n", pos, eol)) return;
        size_t size = std::stoul(buf.substr(pos, eol - pos), nullptr, 16);
        pos = eol + 2;
        if (size == 0) break;
        if (!fill(fd, buf, pos + size + 2)) return;
        rec.body.append(buf, pos, size);
        pos += size + 2;
      }
    } else if (rec.has_header("content-length")) {
      size_t n = std::stoul(rec.header("content-length"));
      if (!fill(fd, buf, body_start + n)) return;
      rec.body = buf.substr(body_start, n);
    }

    HttpReply reply;
    Handler h;
    bool from_queue = false;
    {
      std::lock_guard<std::mutex> g(mu_);
      requests_.push_back(rec);
      if (!queue_.empty()) {
        reply = std::move(queue_.front());
        queue_.pop_front();
        from_queue = true;
      } else {
        h = handler_;
      }
    }
    if (!from_queue) reply = h ? h(rec) : HttpReply{500, {{"Content-Type", "text/plain"}}, "no scripted reply"};
    if (!wait_quietly(reply.answer_after)) return;
    if (reply.close_abruptly) {
      ::shutdown(fd, SHUT_RDWR);
      return;
    }
    if (reply.no_answer) {
      hold_silent(fd, reply.silent_for);
      return;
    }
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " +
                      (reply.reason.empty() ? std::string(reason_for(reply.status)) : reply.reason) + "\r\n";
    bool has_length = false;
    for (auto& [k, v] : reply.headers) {
      out += k + ": " + v + "\r\n";
      if (lower(k) == "content-length") has_length = true;
    }
    if (!has_length) out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    if (reply.truncate_body_at) out += reply.body.substr(0, *reply.truncate_body_at);
    else if (reply.silent_after) out += reply.body.substr(0, *reply.silent_after);
    else if (reply.piece_size == 0) out += reply.body;
    if (!send_all(fd, out)) return;
    if (reply.silent_after) {
      hold_silent(fd, reply.silent_for);
      return;
    }
    if (reply.piece_size > 0) {
      for (size_t at = 0; at < reply.body.size() && !stop_; at += reply.piece_size) {
        std::this_thread::sleep_for(reply.pause);
        if (!send_all(fd, reply.body.substr(at, reply.piece_size))) return;
      }
    }
    ::shutdown(fd, SHUT_WR);
  }

  bool send_all(int fd, const std::string& out) {
    size_t sent = 0;
    while (sent < out.size()) {
      ssize_t w = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (w <= 0) return false;
      sent += static_cast<size_t>(w);
    }
    return true;
  }

  // Lets the time pass without touching the connection; false when the
  // server stops first.
  bool wait_quietly(std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!stop_ && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
          until - std::chrono::steady_clock::now(), std::chrono::milliseconds(50)));
    return !stop_;
  }

  // Says nothing until the client closes its end, the server stops or the
  // time is up.
  void hold_silent(int fd, std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    char tmp[4096];
    while (!stop_ && std::chrono::steady_clock::now() < until) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      if (::recv(fd, tmp, sizeof tmp, 0) <= 0) return;
    }
  }

  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> connections_{0};
  std::thread thread_;
  mutable std::mutex mu_;
  std::deque<HttpReply> queue_;
  Handler handler_;
  std::vector<HttpRecorded> requests_;
};

}  // namespace morvela::test
