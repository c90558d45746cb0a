#pragma once

#include "core/MemoryShortage.h"

#include <new>
#include <stdexcept>
#include <string>

namespace Fw {

// Base of every error the framework raises; its message is the text shown to the user.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message), FMessage(message) {}

    // The whole message; what() stops at a NUL byte, this does not.
    [[nodiscard]] const std::string& Message() const { return FMessage; }

private:
    std::string FMessage;
};

// The message of `error` as a whole: Exception::Message where it is one of ours, what the program
// says of too little memory for std::bad_alloc, else what().
[[nodiscard]] inline std::string MessageOf(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const Exception*>(&error))
        return own->Message();
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr)
        return TooLittleMemory();
    return error.what();
}

// A bitmap could not be mapped or its storage could not be made.
class EBitmapError : public Exception {
public:
    using Exception::Exception;
};

// A form description or style text is malformed; the message names the entry.
class EReadError : public Exception {
public:
    using Exception::Exception;
};

// The window system could not be reached (for example, no display).
class EPlatformError : public Exception {
public:
    using Exception::Exception;
};

// A message box could not be shown; what() says why. The error it was to show has been printed
// on standard error already: nothing that reports errors takes it up again.
class EMessageBoxError : public EPlatformError {
public:
    using EPlatformError::EPlatformError;
};

} // namespace Fw
