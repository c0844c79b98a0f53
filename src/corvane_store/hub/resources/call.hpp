#pragma once
// A resource call carried out on the profile's database, answered as the one response family: the call is
// checked again (an invalid call touches nothing), then read or applied.

#include <cstdint>

#include "corvane_core/resources/calls.records.hpp"
#include "corvane_sqlite/database.hpp"

namespace corvane_store::hub::resources {

// `now` is the wall clock in whole seconds since the Unix epoch, the time of any change the call makes.
corvane_core::resources::ResourceResponse carry_out(corvane_sqlite::Database& db,
                                                    const corvane_core::resources::ResourceCall& call,
                                                    std::int64_t now);

}  // namespace corvane_store::hub::resources
