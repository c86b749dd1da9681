// SPDX-License-Identifier: MIT
// Names for the cases of a parameterised test (portable: the in-memory tests
// build on every platform).
#ifndef GOCOMTEST_TESTS_CASES_H
#define GOCOMTEST_TESTS_CASES_H

#include <gtest/gtest.h>

#include <string>

// Names parameterised cases after their `name` field; with NO_PRETTY_VALUES
// in gtest_discover_tests, the CTest name is then that name. Give the case
// type a PrintTo as well, so failures name the case instead of its bytes:
//   void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }
template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& param) {
    return param.param.name;
}

#endif
