// The four trace-carrying exception classes.
#pragma once

#include <stdexcept>
#include <string>

#include "traced/Backtrace.h"

namespace traced {

// The arguments are a class name and a base class, which parentheses would
// break.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define TRACED_EXCEPTION(Name, Base)                                                               \
    class Name : public Base, public backtrace {                                                   \
    public:                                                                                        \
        explicit Name(const std::string& message) : Base(message), backtrace() {}                  \
        explicit Name(const char* message) : Base(message), backtrace() {}                         \
        Name(const Name&) = default;                                                               \
        Name& operator=(const Name&) = default;                                                    \
    };
// NOLINTEND(bugprone-macro-parentheses)

TRACED_EXCEPTION(logic_error, std::logic_error)
TRACED_EXCEPTION(invalid_argument, std::invalid_argument)
TRACED_EXCEPTION(out_of_range, std::out_of_range)
TRACED_EXCEPTION(runtime_error, std::runtime_error)

#undef TRACED_EXCEPTION

// The trace of a caught exception, nullptr when it carries none.
inline const backtrace* TraceOf(const std::exception& e)
{
    return dynamic_cast<const backtrace*>(&e);
}

} // namespace traced
