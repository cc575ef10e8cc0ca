#pragma once
// The system's error kinds. Every failure is one of these; messages are UTF-8.

#include <stdexcept>
#include <string>

namespace tkm {

// The general error: carries only its message.
class AppError : public std::runtime_error {
  public:
    explicit AppError(const std::string& message) : std::runtime_error(message) {}
    // Class name shown in the error box caption.
    virtual const char* className() const noexcept { return "Exception"; }
};

// A value outside its declared range.
class RangeError : public AppError {
  public:
    RangeError() : AppError("Range check error") {}
    const char* className() const noexcept override { return "ERangeError"; }
};

// A broken precondition; the text names the module in which it broke.
class AssertionFailure : public AppError {
  public:
    explicit AssertionFailure(const std::string& module)
        : AppError("Assertion failure (" + module + ")"), module_(module) {}
    const std::string& module() const noexcept { return module_; }
    const char* className() const noexcept override { return "EAssertionFailed"; }

  private:
    std::string module_;
};

// Raises an AssertionFailure naming `module` when `condition` does not hold.
inline void require(bool condition, const char* module) {
    if (!condition)
        throw AssertionFailure(module);
}

} // namespace tkm
