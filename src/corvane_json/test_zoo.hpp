#pragma once
// The record types of the reference table (testdata/json/README.md), generated from test_zoo.records so that
// the table checks the codecs the record generator makes. The library corvane_json_test_zoo holds them.

#include "corvane_json/test_zoo.records.hpp"

namespace corvane_json {

// The tests' short name for the zoo.
namespace zoo = test_zoo;

}  // namespace corvane_json
