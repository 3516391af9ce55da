#pragma once
// HTTP client over libcurl, a new handle per request. Certificates are
// always verified; the first request may be http (loopback stand-ins in
// tests) but redirects are followed only to https; no verbose
// output or header logging: API keys travel in headers and must never be
// printed. No limit on the total time unless one is set, but a transfer in
// which no byte has moved either way for the stall limit (the
// NETWORK_STALL_SECS setting) is aborted with stall_message(). A request may
// grant the server a longer wait between the last byte sent and the first
// byte of its answer (a server that computes the whole answer before it
// says anything); dead links are still found by TCP keep-alive meanwhile.
// Blocking: call it from a task.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/result.h"

namespace morvela::http {

struct Part {  // one field of a multipart/form-data body
  std::string name;
  std::string value;                    // text value, or the file's bytes
  std::optional<std::string> filename;  // set for a file part
  std::optional<std::string> content_type;
};

struct Request {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;             // query already included (see query_string)
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;               // raw or JSON body
  std::vector<Part> multipart;    // when non-empty, sent as multipart/form-data in this order
  long timeout_secs = 0;          // 0 = no limit
  long connect_timeout_secs = 0;  // 0 = the client's default
  // Seconds without a byte sent or received before the transfer is
  // aborted; unset: the NETWORK_STALL_SECS setting.
  std::optional<double> stall_secs;
  // Seconds to wait, once the request has been sent whole, for the first
  // byte of the server's answer (a proxy's answer to the tunnel it opens
  // does not count); giving up fails with no_answer_message(). Unset:
  // that wait is held to the stall limit like the rest of the transfer.
  std::optional<double> answer_secs;
};

struct Response {
  long status = 0;
  std::string status_text;  // "Unauthorized" for 401, from our own table
  std::string body;
  std::map<std::string, std::string> headers;  // lower-case names
};

// Sends the request and collects the whole body. The error is a transport
// failure ("Couldn't connect to server", ...), never containing header values.
Result<Response> send(const Request& req);

// Streams the body to `on_chunk`; returning false from it aborts the transfer
// with the error "aborted". `on_start` gets the status and headers before the
// first chunk (content-length in headers when announced).
Result<long> stream(const Request& req,
                    const std::function<void(long status, const std::map<std::string, std::string>& headers)>& on_start,
                    const std::function<bool(const char* data, size_t len)>& on_chunk);

// The sentence a stalled transfer fails with, naming the limit in use:
// "The connection stalled: nothing arrived for 60 s. Check your connection
// and try again." Callers pass it on as it stands, without their prefixes.
std::string stall_message(double secs);
bool is_stall(const std::string& error);
// The stall limit of the settings, in seconds (60 unless set).
double stall_limit_secs();
// "the server did not answer within 10 min." (whole minutes as minutes,
// anything else in seconds): the transport error of a request whose answer
// did not start within its wait; callers put their own prefix before it.
std::string no_answer_message(double secs);
// The wait for an answer of the settings (NETWORK_ANSWER_SECS), in seconds
// (600 unless set): what requests to a server that thinks before it
// answers pass as their answer_secs.
double answer_limit_secs();

// "a=1&b=two%20words" from pairs, in order, percent-encoded.
std::string query_string(const std::vector<std::pair<std::string, std::string>>& params);
std::string url_encode(const std::string& s);
// The application/x-www-form-urlencoded form of pairs, in order: a space
// becomes '+', everything but letters, digits and "*-._" is percent-encoded.
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& params);

// The reason phrase of a status code ("Unauthorized"); empty when unknown.
std::string status_text(long status);
// "401 Unauthorized" (or just "599" when unknown).
std::string status_line(long status);

// Parses a response body as JSON; the error is the client's decoding text
// ("error decoding response body: invalid JSON at line 1 column 1").
Result<json> parse_json_body(const std::string& body);

// `text` with every occurrence of `secret` replaced by "[redacted]" (for
// provider error bodies that echo the key back). Secrets shorter than 8
// bytes are left alone: they would match ordinary text.
std::string redact_secret(std::string text, const std::string& secret);

// True when a header value holds a control character (CR, LF, NUL, ...):
// such a value is refused before anything is sent.
bool has_control_chars(const std::string& value);

}  // namespace morvela::http
