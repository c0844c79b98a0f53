#include "corvane_store/hub/blocker/site.hpp"

namespace corvane_store::hub::blocker {

std::string_view refusal_name(corvane_core::blocker::sites::BlockerSiteError error) {
  using corvane_core::blocker::sites::BlockerSiteError;
  switch (error) {
    case BlockerSiteError::InvalidSite:
      return "InvalidSite";
    case BlockerSiteError::InvalidRule:
      return "InvalidRule";
    case BlockerSiteError::UnknownRule:
      return "UnknownRule";
    case BlockerSiteError::ResourceLimit:
      return "ResourceLimit";
    case BlockerSiteError::RevisionExhausted:
      return "RevisionExhausted";
  }
  return "InvalidRule";
}

}  // namespace corvane_store::hub::blocker
