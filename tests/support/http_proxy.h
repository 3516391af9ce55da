#pragma once
// A small tunnelling proxy on 127.0.0.1 (ephemeral port), as offices put in
// front of the internet: it takes "CONNECT host:port", answers
// "HTTP/1.1 200 Connection established" and then relays bytes both ways.
// Every tunnel leads to one loopback port, whatever host was named, so a
// client can name a host only the proxy could reach ("provider.invalid")
// and a request that went round the proxy fails to resolve.
//
//   HttpServer srv;
//   ConnectProxy proxy(srv.port());
//   ... http_proxy=proxy.url(), the provider's host "http://provider.invalid:PORT" ...
//   proxy.tunnels();  // {"provider.invalid:PORT", ...}
//
// One tunnel at a time, in the order the connections come. Header-only.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/support.h"

namespace morvela::test {

class ConnectProxy {
 public:
  explicit ConnectProxy(int upstream_port) : upstream_port_(upstream_port) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr = loopback(0);
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listen_fd_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { loop(); });
  }
  ~ConnectProxy() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(listen_fd_);
  }
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  // "http://127.0.0.1:PORT", the value for http_proxy or https_proxy.
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The authority of every CONNECT taken, in order ("provider.invalid:443").
  std::vector<std::string> tunnels() const {
    std::lock_guard<std::mutex> g(mu_);
    return tunnels_;
  }
  // Requests that were not a CONNECT (answered 405 and closed).
  size_t refused() const { return refused_.load(); }

 private:
  static sockaddr_in loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    return addr;
  }

  void loop() {
    while (!stop_) {
      pollfd p{listen_fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      serve(fd);
      ::close(fd);
    }
  }

  bool send_all(int fd, const char* data, size_t n) {
    while (n > 0) {
      ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
      if (w <= 0) return false;
      data += w;
      n -= static_cast<size_t>(w);
    }
    return true;
  }

  void serve(int client) {
    // The CONNECT head, byte by byte so nothing of the tunnel is taken with it.
    std::string head;
    while (head.size() < 8192 && head.find("\r\n\r\n") == std::string::npos) {
      pollfd p{client, POLLIN, 0};
      if (stop_) return;
      if (::poll(&p, 1, 50) <= 0) continue;
      char ch;
      if (::recv(client, &ch, 1, 0) != 1) return;
      head += ch;
    }
    std::string line = head.substr(0, head.find("\r\n"));
    if (line.rfind("CONNECT ", 0) != 0) {
      ++refused_;
      const std::string no = "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      send_all(client, no.data(), no.size());
      return;
    }
    auto sp = line.find(' ', 8);
    {
      std::lock_guard<std::mutex> g(mu_);
      tunnels_.push_back(line.substr(8, sp - 8));
    }
    int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = loopback(upstream_port_);
    if (::connect(upstream, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      const std::string bad = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
      send_all(client, bad.data(), bad.size());
      ::close(upstream);
      return;
    }
    const std::string ok = "HTTP/1.1 200 Connection established\r\nProxy-Agent: loopback\r\n\r\n";
    if (send_all(client, ok.data(), ok.size())) relay(client, upstream);
    ::close(upstream);
  }

  // Copies bytes both ways until both ends have finished sending (an end
  // that closes its sending side has the other told so) or one fails.
  void relay(int client, int upstream) {
    bool open[2] = {true, true};  // client -> upstream, upstream -> client
    int from[2] = {client, upstream};
    int to[2] = {upstream, client};
    char buf[65536];
    while (!stop_ && (open[0] || open[1])) {
      pollfd p[2] = {{client, static_cast<short>(open[0] ? POLLIN : 0), 0},
                     {upstream, static_cast<short>(open[1] ? POLLIN : 0), 0}};
      if (::poll(p, 2, 50) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        if (!open[i] || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t r = ::recv(from[i], buf, sizeof buf, 0);
        if (r < 0) return;
        if (r == 0) {
          open[i] = false;
          ::shutdown(to[i], SHUT_WR);
        } else if (!send_all(to[i], buf, static_cast<size_t>(r))) {
          return;
        }
      }
    }
  }

  int upstream_port_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> refused_{0};
  std::thread thread_;
  mutable std::mutex mu_;
  std::vector<std::string> tunnels_;
};

// For as long as it lives, the harness's plain-http requests to hosts other
// than loopback go through `proxy` and are tunnelled, as https requests go
// through an office's proxy.
class ThroughProxy {
 public:
  explicit ThroughProxy(const ConnectProxy& proxy) {
    setenv("http_proxy", proxy.url().c_str(), 1);
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    setenv("MORVELA_NETWORK_PROXY_TUNNEL", "1", 1);
  }

 private:
  EnvRestore proxy_{"http_proxy"}, no_proxy_{"no_proxy"}, no_proxy_upper_{"NO_PROXY"},
      tunnel_{"MORVELA_NETWORK_PROXY_TUNNEL"};
};

}  // namespace morvela::test
