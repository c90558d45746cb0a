#pragma once

// What every fuzz target demands of a reader: it reads the text or raises EReadError whose
// message starts by naming the entry in plain characters (a message box shows the message as a C
// string); any other exception is a fault, reported and turned into a crash that libFuzzer keeps.

#include "core/Exceptions.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <typeinfo>

namespace FuzzCheck {

template <class F>
void ReadsOrRaisesReadError(F read)
{
    try {
        read();
    } catch (const Fw::EReadError& e) {
        const auto first = static_cast<unsigned char>(e.what()[0]);
        if (first <= ' ' || first >= 0x7F) {
            std::fprintf(stderr, "EReadError whose message does not start with a name: \"%s\"\n", e.what());
            std::abort();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "unexpected %s: %s\n", typeid(e).name(), e.what());
        std::abort();
    } catch (...) {
        std::fprintf(stderr, "unexpected exception of an unknown type\n");
        std::abort();
    }
}

} // namespace FuzzCheck
