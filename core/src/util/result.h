// Errors as values. Every fallible operation of the core returns Result<T>
// (or Status when there is no value); the error is the message text the user
// or the caller's reply will show.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace ferrow {

using Error = std::string;

template <class T>
using Result = std::expected<T, Error>;

using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(Error message) { return std::unexpected(std::move(message)); }

}  // namespace ferrow
