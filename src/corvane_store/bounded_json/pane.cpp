#include "corvane_store/bounded_json/pane.hpp"

#include <array>
#include <cmath>
#include <string>

namespace corvane_store::bounded_json {

namespace cj = corvane_json;

namespace {

constexpr std::array<std::string_view, 2> kPaneVariants = {"Leaf", "Branch"};
constexpr std::array<std::string_view, 4> kBranchFields = {"axis", "ratio", "a", "b"};

cj::Error pane_refusal(std::string_view text) {
  return cj::errors::custom(std::string(text));
}

cj::Result<BoundedPane> pane_read_branch(cj::TextReader& in, PaneSeed seed) {
  std::optional<corvane_core::split::Axis> axis;
  std::optional<double> ratio;
  std::optional<BoundedPane> a;
  std::optional<BoundedPane> b;
  cj::Result<void> read = cj::detail::text_object(
      in, [] { return std::string_view("a bounded split branch"); },
      [&]() -> cj::Result<void> {
        bool first = true;
        while (TRY(in.next_key(first))) {
          const std::string key(TRY(in.string()).text);
          std::size_t field = kBranchFields.size();
          for (std::size_t i = 0; i < kBranchFields.size(); ++i)
            if (kBranchFields[i] == key) field = i;
          if (field == kBranchFields.size())
            return std::unexpected(cj::errors::unknown_field(key, kBranchFields));
          const bool seen = field == 0   ? axis.has_value()
                            : field == 1 ? ratio.has_value()
                            : field == 2 ? a.has_value()
                                         : b.has_value();
          if (seen) return std::unexpected(cj::errors::duplicate_field(key));
          TRY(in.colon());
          if (field == 0) {
            TRY(cj::read(in, axis.emplace()));
          } else if (field == 1) {
            TRY(cj::read(in, ratio.emplace()));
          } else {
            BoundedPane child = TRY(read_pane(in, PaneSeed{seed.leaves, seed.depth + 1}));
            (field == 2 ? a : b).emplace(std::move(child));
          }
        }
        if (!ratio) return std::unexpected(cj::errors::missing_field("ratio"));
        if (!std::isfinite(*ratio) || *ratio < kMinPaneRatio || *ratio > kMaxPaneRatio)
          return std::unexpected(pane_refusal("split ratio is outside persistence limits"));
        if (!axis) return std::unexpected(cj::errors::missing_field("axis"));
        if (!a) return std::unexpected(cj::errors::missing_field("a"));
        if (!b) return std::unexpected(cj::errors::missing_field("b"));
        return {};
      });
  TRY(read);
  return BoundedPane::branch(*axis, *ratio, std::move(*a), std::move(*b));
}

}  // namespace

cj::Result<BoundedPane> read_pane(cj::TextReader& in, PaneSeed seed) {
  if (seed.depth > kMaxPaneDepth)
    return std::unexpected(in.fixed(pane_refusal("split tree exceeds depth limit")));
  const int c = in.peek_ws();
  if (c == '"') {
    in.eat();
    const std::string name(TRY(in.string()).text);
    if (name == "Leaf") {
      if (seed.leaves >= kMaxPaneLeaves)
        return std::unexpected(in.fixed(pane_refusal("split tree exceeds leaf limit")));
      return std::unexpected(in.fixed(cj::errors::invalid_type(
          cj::Unexpected::of(cj::Unexpected::Kind::UnitVariant), "newtype variant")));
    }
    if (name == "Branch")
      return std::unexpected(in.fixed(
          cj::errors::invalid_type(cj::Unexpected::of(cj::Unexpected::Kind::UnitVariant), "struct variant")));
    return std::unexpected(in.fixed(cj::errors::unknown_field(name, kPaneVariants)));
  }
  if (c != '{') {
    if (c < 0) return std::unexpected(in.peek_error(cj::SyntaxCode::EofWhileParsingValue));
    return std::unexpected(in.peek_error(cj::SyntaxCode::ExpectedSomeValue));
  }
  TRY(in.enter());
  in.eat();
  bool first = true;
  if (!TRY(in.next_key(first)))
    return std::unexpected(in.fixed(cj::errors::invalid_length(0, "a split pane of one key")));
  const std::string name(TRY(in.string()).text);
  std::optional<BoundedPane> pane;
  if (name == "Leaf") {
    TRY(in.colon());
    if (seed.leaves >= kMaxPaneLeaves)
      return std::unexpected(in.fixed(pane_refusal("split tree exceeds leaf limit")));
    corvane_core::ids::ItemId id;
    TRY(cj::read(in, id));
    ++seed.leaves;
    pane = BoundedPane::leaf(id);
  } else if (name == "Branch") {
    TRY(in.colon());
    pane = TRY(pane_read_branch(in, seed));
  } else {
    return std::unexpected(in.fixed(cj::errors::unknown_field(name, kPaneVariants)));
  }
  in.leave();
  const int end = in.peek_ws();
  if (end == '}') {
    in.eat();
    return std::move(*pane);
  }
  if (end < 0) return std::unexpected(in.error(cj::SyntaxCode::EofWhileParsingObject));
  return std::unexpected(in.error(cj::SyntaxCode::ExpectedSomeValue));
}

cj::Result<BoundedPane> read_bounded_pane(cj::TextReader& in) {
  std::uint64_t leaves = 0;
  return read_pane(in, PaneSeed{leaves, 0});
}

}  // namespace corvane_store::bounded_json
