#pragma once

// Included only by this folder's .cpp files, after <windows.h>.

namespace Fw {

// The reference count of a COM object of ours that implements `TInterfaces`: one reference for
// its creator, and the object deletes itself when the last is released. QueryInterface stays with
// the object, which alone knows what it offers.
template <class... TInterfaces>
class TComObject : public TInterfaces... {
public:
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&FRefs)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG refs = InterlockedDecrement(&FRefs);
        if (refs == 0)
            delete this;
        return static_cast<ULONG>(refs);
    }

protected:
    TComObject() = default;
    virtual ~TComObject() = default;

private:
    LONG FRefs = 1;
};

} // namespace Fw
