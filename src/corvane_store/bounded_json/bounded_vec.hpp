#pragma once
// A JSON array read into a list that may hold at most `cap` elements, each checked by `element_ok` as soon
// as it is decoded. The list never reserves room from what the text claims: it grows one element at a time
// and stops one element past its cap, so a hostile list costs no more than its own text.
//
//   r.profiles = TRY(bounded_json::deserialize_bounded_vec<BoundedProfile>(in, 64, profile_fits));

#include <cstddef>
#include <string>
#include <vector>

#include "corvane_json/record.hpp"

namespace corvane_store::bounded_json {

inline constexpr std::string_view kArrayTooLong = "array exceeds persistence limit";
inline constexpr std::string_view kElementTooLarge = "array element exceeds persistence limit";

template <class T, class ElementOk>
corvane_json::Result<std::vector<T>> deserialize_bounded_vec(corvane_json::TextReader& in, std::size_t cap,
                                                             ElementOk&& element_ok) {
  std::vector<T> out;
  const std::string expected = "an array with at most " + std::to_string(cap) + " bounded elements";
  corvane_json::Result<void> read = corvane_json::detail::text_array(
      in, [&] { return std::string_view(expected); },
      [&]() -> corvane_json::Result<void> {
        bool first = true;
        while (out.size() < cap) {
          if (!TRY(in.next_element(first))) return {};
          T element{};
          TRY(corvane_json::read(in, element));
          if (!element_ok(static_cast<const T&>(element)))
            return std::unexpected(corvane_json::errors::custom(std::string(kElementTooLarge)));
          out.push_back(std::move(element));
        }
        if (!TRY(in.next_element(first))) return {};
        TRY(in.skip_value());
        return std::unexpected(corvane_json::errors::custom(std::string(kArrayTooLong)));
      });
  TRY(read);
  return out;
}

}  // namespace corvane_store::bounded_json
