#pragma once

#include <string>
#include <utility>
#include <variant>

namespace sheetcleave {

// The failure of one step, as text fit for the one line a failed start writes.
struct Error {
    std::string message;
};

// A value or the error that kept it from being made. Start-up steps return
// these instead of throwing, so that one place (runStartup) decides what a
// failure means for the process.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(Error error) : state_(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<T>(state_); }
    const T& value() const& { return std::get<T>(state_); }
    T&& value() && { return std::get<T>(std::move(state_)); }
    const Error& error() const { return std::get<Error>(state_); }

private:
    std::variant<T, Error> state_;
};

// A step that gives nothing back but may fail.
using Status = Result<std::monostate>;
inline Status success() { return Status(std::monostate{}); }

}  // namespace sheetcleave
