#pragma once
// The tiro home's rules. For now only the request-id rule, which the calls of several front-end features
// share: a change carries an id so that the store can recognise a repeated request.

#include <string_view>

namespace corvane_core::tiro {

// Whether the text is a request id: 36 bytes of lower-case hexadecimal digits with "-" at 8, 13, 18 and 23.
bool valid_request_id(std::string_view text);

}  // namespace corvane_core::tiro
