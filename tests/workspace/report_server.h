#pragma once
// One loopback report service for the whole test process: the report
// address is a setting read once, so it is pointed here before any test runs.
// It refuses everything (503) unless a test sets its own handler.
#include <cstdlib>

#include "support/http_server.h"

namespace morvela::test {

inline HttpServer& report_server() {
  static HttpServer* srv = [] {
    auto* s = new HttpServer;
    s->set_handler([](const HttpRecorded&) { return HttpReply{503, {}, ""}; });
    setenv("MORVELA_REPORT_URL", s->url().c_str(), 1);
    return s;
  }();
  return *srv;
}

// Started during static initialisation, before anything reads the settings.
inline HttpServer& report_server_at_start = report_server();

}  // namespace morvela::test
