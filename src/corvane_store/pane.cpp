#include "corvane_store/pane.hpp"

#include <array>
#include <cmath>
#include <optional>

#include "corvane_store/bounded_json/check_bounds.hpp"
#include "corvane_store/bounded_json/decode.hpp"

namespace corvane_store::pane {

namespace cj = corvane_json;

bool operator==(const StoredSplit& x, const StoredSplit& y) {
  return x.axis == y.axis && x.ratio == y.ratio && *x.a == *y.a && *x.b == *y.b;
}

namespace {

constexpr std::array<std::string_view, 5> kStoredPaneFields = {"leaf", "axis", "ratio", "a", "b"};

cj::Error stored_pane_refusal(std::string_view text) {
  return cj::errors::custom(std::string(text));
}

}  // namespace

cj::Result<StoredPane> read_stored_pane(cj::TextReader& in, StoredPaneSeed seed) {
  if (seed.depth > kMaxStoredDepth)
    return std::unexpected(in.fixed(stored_pane_refusal("legacy split tree exceeds depth limit")));
  std::optional<std::string> leaf;
  std::optional<StoredAxis> axis;
  std::optional<double> ratio;
  std::unique_ptr<StoredPane> a;
  std::unique_ptr<StoredPane> b;
  std::optional<StoredPane> out;
  cj::Result<void> read = cj::detail::text_object(
      in, [] { return std::string_view("a bounded legacy split pane"); },
      [&]() -> cj::Result<void> {
        bool first = true;
        while (TRY(in.next_key(first))) {
          const std::string key(TRY(in.string()).text);
          std::size_t field = kStoredPaneFields.size();
          for (std::size_t i = 0; i < kStoredPaneFields.size(); ++i)
            if (kStoredPaneFields[i] == key) field = i;
          if (field == kStoredPaneFields.size())
            return std::unexpected(cj::errors::unknown_field(key, kStoredPaneFields));
          const bool seen = field == 0   ? leaf.has_value()
                            : field == 1 ? axis.has_value()
                            : field == 2 ? ratio.has_value()
                            : field == 3 ? a != nullptr
                                         : b != nullptr;
          if (seen) return std::unexpected(cj::errors::duplicate_field(key));
          TRY(in.colon());
          if (field == 0) {
            TRY(cj::read(in, leaf.emplace()));
          } else if (field == 1) {
            TRY(cj::read(in, axis.emplace()));
          } else if (field == 2) {
            TRY(cj::read(in, ratio.emplace()));
          } else {
            StoredPane child = TRY(read_stored_pane(in, StoredPaneSeed{seed.leaves, seed.depth + 1}));
            (field == 3 ? a : b) = std::make_unique<StoredPane>(std::move(child));
          }
        }
        if (leaf) {
          if (axis || ratio || a || b)
            return std::unexpected(stored_pane_refusal("malformed legacy split pane"));
          if (leaf->size() > kMaxLeafBytes || seed.leaves >= kMaxStoredLeaves)
            return std::unexpected(stored_pane_refusal("legacy split leaf exceeds limit"));
          ++seed.leaves;
          out = StoredPane{StoredPane::Leaf{std::move(*leaf)}};
          return {};
        }
        if (!axis || !ratio || !a || !b)
          return std::unexpected(stored_pane_refusal("malformed legacy split pane"));
        if (!std::isfinite(*ratio) || *ratio < 0.05 || *ratio > 0.95)
          return std::unexpected(stored_pane_refusal("legacy split ratio is outside persistence limits"));
        out = StoredPane{StoredSplit{std::string(to_string(*axis)), std::move(a), std::move(b), *ratio}};
        return {};
      });
  TRY(read);
  return std::move(*out);
}

cj::Result<StoredPane> read_stored_pane_tree(cj::TextReader& in) {
  std::uint64_t leaves = 0;
  return read_stored_pane(in, StoredPaneSeed{leaves, 0});
}

corvane_base::Result<StoredPane, std::string> decode_stored_pane(std::string_view text) {
  if (auto scanned = bounded_json::check_bounds(text, bounded_json::kStoredStringLimit); !scanned)
    return std::unexpected(std::string(to_string(scanned.error())));
  auto pane = bounded_json::decode_unnested(text, read_stored_pane_tree);
  if (!pane) return std::unexpected(pane.error().message());
  return std::move(*pane);
}

}  // namespace corvane_store::pane
