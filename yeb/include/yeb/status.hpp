// File: yeb/status.hpp
//
// Errors as values. A `Status` is success or one error message; a
// `StatusOr<T>` is a value or one error message. Messages are one line of
// plain text, written to be shown after "error: " by main.
//
//   StatusOr<Version> version = parse_version(text);
//   if (!version.ok()) return Error{"sentinel: " + version.error()};

#pragma once

#include <string>
#include <utility>
#include <variant>

namespace yeb {

//! The failure half of a `Status` or `StatusOr`.
struct Error {
  std::string message;
};

class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : error_(std::move(error.message)), failed_(true) {}

  bool ok() const noexcept { return !failed_; }
  //! The error message; empty on success.
  const std::string& error() const noexcept { return error_; }

 private:
  std::string error_;
  bool failed_ = false;
};

template <typename T>
class [[nodiscard]] StatusOr {
 public:
  StatusOr(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  StatusOr(Error error)
      : state_(std::in_place_index<1>, std::move(error.message)) {}

  bool ok() const noexcept { return state_.index() == 0; }
  //! The error message; only valid when !ok().
  const std::string& error() const { return std::get<1>(state_); }
  //! The error as a `Status`, to hand it on unchanged.
  Status status() const { return ok() ? Status() : Status(Error{error()}); }

  //! The value; only valid when ok().
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

 private:
  std::variant<T, std::string> state_;
};

}  // namespace yeb
