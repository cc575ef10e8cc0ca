#pragma once
// A failure reported by the database engine, with the engine's own text.

#include "core/Errors.h"

namespace tkm {

class DatabaseError : public AppError {
  public:
    using AppError::AppError;
    const char* className() const noexcept override { return "EDatabaseError"; }
};

} // namespace tkm
