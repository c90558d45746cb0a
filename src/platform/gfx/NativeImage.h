#pragma once

namespace Fw {

// Extra data a canvas backend keeps with a bitmap's drawing copy (for example a native surface);
// the backend derives its own kind and finds it again by a dynamic cast.
class TNativeImage {
public:
    virtual ~TNativeImage() = default;
};

} // namespace Fw
