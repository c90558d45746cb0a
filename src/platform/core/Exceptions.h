#pragma once

#include <stdexcept>
#include <string>

namespace Fw {

// Base of every error the framework raises; what() is the text shown to the user.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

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
