/*
 * Carries either a value or an error text through return values. A function returns a plain value
 * or an Err, and both convert to Result; the caller tests ok() before reading, or lets TRY unwrap
 * the value and return the error early.
 */
#pragma once
// A value or an English error message. Every fallible function returns one;
// nothing throws across a command.
#include <string>
#include <utility>
#include <variant>

namespace morvela {

struct Err {
  std::string message;
  explicit Err(std::string m) : message(std::move(m)) {}
};

template <class T>
class [[nodiscard]] Result {
 public:
  // The alternative is picked by position, not type, so Result<std::string> can still tell a value
  // from an error.
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Err e) : v_(std::in_place_index<1>, std::move(e.message)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  // std::get throws std::bad_variant_access when the other alternative is held, so check ok()
  // first.
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &std::get<0>(v_); }
  const T* operator->() const { return &std::get<0>(v_); }
  T& operator*() & { return std::get<0>(v_); }
  const T& operator*() const& { return std::get<0>(v_); }
  const std::string& error() const { return std::get<1>(v_); }
  Err err() const { return Err(error()); }

 private:
  std::variant<T, std::string> v_;
};

struct Unit {};
using Status = Result<Unit>;
inline Status ok_status() { return Status(Unit{}); }

}  // namespace morvela

// Propagate an error: `TRY(auto x, expr);` or `TRY_STATUS(expr);`
#define MORVELA_CAT2(a, b) a##b
// The extra step expands __LINE__ before the names are pasted together.
#define MORVELA_CAT(a, b) MORVELA_CAT2(a, b)
#define TRY_IMPL(tmp, decl, expr)  \
  auto tmp = (expr);               \
  if (!tmp.ok()) return tmp.err(); \
  decl = std::move(tmp).value()
// Expands to several statements, so it cannot be the body of an unbraced if.
#define TRY(decl, expr) TRY_IMPL(MORVELA_CAT(try_tmp_, __LINE__), decl, expr)
#define TRY_STATUS(expr)                                   \
  do {                                                     \
    auto try_status_tmp = (expr);                          \
    if (!try_status_tmp.ok()) return try_status_tmp.err(); \
  } while (0)
