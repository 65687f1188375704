#pragma once

#include <partwright/Failure.h>

#include <gtest/gtest.h>

#include <string>

namespace partwright::testing {

// Runs the operation, expecting it to throw a Kind whose message is text. A
// failure of another kind is not caught, so the test fails on it by name.
template <typename Kind = Failure, typename Operation>
void ExpectFailure(Operation operation, const std::string& text) {
    try {
        operation();
        ADD_FAILURE() << "no failure; expected " << text;
    } catch (const Kind& failure) {
        EXPECT_EQ(failure.Message(), text);
    }
}

} // namespace partwright::testing
