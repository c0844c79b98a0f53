#include "corvane_url/site.hpp"

#include <libpsl.h>

#include "corvane_url/ipv4.hpp"
#include "corvane_url/url.hpp"

namespace corvane_url {
namespace {

struct List {
  const psl_ctx_t* ctx;
  bool system;
};

const List& list() {
  // Loaded once, never freed: the context is read-only and shared by all threads.
  static const List instance = [] {
    if (const psl_ctx_t* latest = psl_latest(nullptr); latest != nullptr) return List{latest, true};
    return List{psl_builtin(), false};
  }();
  return instance;
}

std::string normalize(std::string_view host) {
  while (!host.empty() && host.back() == '.') host.remove_suffix(1);
  std::string out(host);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return out;
}

bool is_address(std::string_view host) {
  return host.starts_with('[') || ipv4::parse_dotted_decimal(host).has_value();
}

}  // namespace

std::optional<std::string> registrable_domain(std::string_view host) {
  const std::string name = normalize(host);
  if (name.empty() || is_address(name) || name.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  const char* domain = psl_registrable_domain(list().ctx, name.c_str());
  if (domain == nullptr) return std::nullopt;
  return std::string(domain);
}

std::optional<std::string> registrable_site(std::string_view host) {
  std::string name = normalize(host);
  if (name.empty()) return std::nullopt;
  if (auto domain = registrable_domain(name)) return domain;
  return name;
}

std::optional<std::string> registrable_site(const Url& url) {
  if (url.host_kind() == HostKind::None || url.host_kind() == HostKind::Empty) return std::nullopt;
  return registrable_site(url.hostname());
}

bool is_public_suffix(std::string_view host) {
  const std::string name = normalize(host);
  if (name.empty() || name.find('\0') != std::string::npos) return false;
  return psl_is_public_suffix2(list().ctx, name.c_str(), PSL_TYPE_ANY | PSL_TYPE_NO_STAR_RULE) != 0;
}

std::string_view public_suffix_list_source() {
  return list().system ? "system" : "builtin";
}

}  // namespace corvane_url
