#pragma once

#include "core/Exceptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TestForms {

// Runs `read`, which must raise EReadError, and checks that its message holds every one of
// `mentions` (the entry it names and the fault).
template <class F>
void ExpectReadError(F read, const std::vector<std::string>& mentions)
{
    try {
        read();
        ADD_FAILURE() << "no error raised";
    } catch (const Fw::EReadError& e) {
        const std::string message = e.what();
        for (const auto& word : mentions)
            EXPECT_NE(message.find(word), std::string::npos) << "\"" << word << "\" not in: " << message;
    }
}

} // namespace TestForms
