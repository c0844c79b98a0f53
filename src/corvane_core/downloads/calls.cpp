#include "corvane_core/downloads/calls.hpp"

#include <type_traits>
#include <variant>

#include "corvane_core/downloads/records.hpp"

namespace corvane_core::downloads {

namespace {

template <class V>
concept AboutOneDownload = requires(const V& v) {
  v.id;
};

}  // namespace

bool validate(const DownloadCall& call) {
  return std::visit(
      []<class V>(const V& v) {
        if constexpr (std::is_same_v<V, DownloadCall::List>) {
          return v.limit >= 1 && v.limit <= kMaxListLimit && (!v.before || canonical_id(*v.before));
        } else if constexpr (std::is_same_v<V, DownloadCall::ClearSince>) {
          return v.since > 0;
        } else if constexpr (AboutOneDownload<V>) {
          return canonical_id(v.id);
        } else {
          return true;
        }
      },
      call.value);
}

}  // namespace corvane_core::downloads
