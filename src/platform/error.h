#pragma once
/// Errors as values: every fallible operation returns Result<T> (or Status) and the caller
/// decides what the failure means. Nothing throws across a module boundary.

#include <expected>
#include <string>
#include <utility>

namespace kwa {

/// A failure description. `Message` is what a user reads after "%v" in a console line.
struct Error {
  std::string Message;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(std::string message) {
  return std::unexpected<Error>(Error{std::move(message)});
}

}  // namespace kwa
