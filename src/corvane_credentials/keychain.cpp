#include "corvane_credentials/keychain.hpp"

#include <optional>
#include <utility>
#include <vector>

#include <glib.h>
#include <libsecret/secret.h>

#include "corvane_base/error.hpp"
#include "corvane_credentials/identity.hpp"

namespace corvane_credentials::keychain {

namespace {

std::unexpected<CredentialError> unavailable() {
  return std::unexpected(CredentialError::Unavailable);
}

// A moved-from Turn proves nothing; the call is refused as if the turn had not been had in time.
std::unexpected<CredentialError> turn_not_held() {
  return std::unexpected(CredentialError::TimedOut);
}

// Owns one GObject reference.
template <class T>
class ObjectRef {
 public:
  explicit ObjectRef(T* object = nullptr) : object_(object) {}
  ObjectRef(ObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ObjectRef& operator=(ObjectRef&& other) noexcept {
    if (this != &other) {
      if (object_ != nullptr) g_object_unref(object_);
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  ObjectRef(const ObjectRef&) = delete;
  ObjectRef& operator=(const ObjectRef&) = delete;
  ~ObjectRef() {
    if (object_ != nullptr) g_object_unref(object_);
  }
  T* get() const { return object_; }

 private:
  T* object_;
};

// Frees a GError the library reports; the raw error is never passed on.
class ErrorSink {
 public:
  ErrorSink() = default;
  ErrorSink(const ErrorSink&) = delete;
  ErrorSink& operator=(const ErrorSink&) = delete;
  ~ErrorSink() { g_clear_error(&error_); }
  GError** out() {
    g_clear_error(&error_);
    return &error_;
  }
  bool failed() const { return error_ != nullptr; }

 private:
  GError* error_ = nullptr;
};

const SecretSchema* item_schema() {
  // Items stored by other tools under the same two attributes (secret-tool's generic schema) match too.
  static const SecretSchema schema = [] {
    SecretSchema built{};
    built.name = "com.osvek.tiro.GenericPassword";
    built.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    built.attributes[0].name = "service";
    built.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    built.attributes[1].name = "account";
    built.attributes[1].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    return built;
  }();
  return &schema;
}

// The attribute values go over D-Bus as strings: valid UTF-8 without NUL.
bool is_attribute_text(std::string_view text) {
  return text.find('\0') == std::string_view::npos &&
         g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

class Attributes {
 public:
  explicit Attributes(std::string_view service)
      : service_(service),
        account_(application_identifier()),
        table_(g_hash_table_new(g_str_hash, g_str_equal)) {
    g_hash_table_insert(table_, const_cast<char*>("service"), service_.data());
    g_hash_table_insert(table_, const_cast<char*>("account"), account_.data());
  }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  ~Attributes() { g_hash_table_unref(table_); }
  GHashTable* get() const { return table_; }

 private:
  std::string service_;
  std::string account_;
  GHashTable* table_;
};

// The login keyring: the service's default collection, opened anew for each operation.
struct LoginKeyring {
  ObjectRef<SecretService> service;
  ObjectRef<SecretCollection> collection;
};

corvane_base::Result<LoginKeyring, CredentialError> open_login_keyring() {
  ErrorSink error;
  ObjectRef<SecretService> service(secret_service_open_sync(
      secret_service_get_type(), nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, error.out()));
  if (service.get() == nullptr) return unavailable();
  ObjectRef<SecretCollection> collection(secret_collection_for_alias_sync(
      service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, error.out()));
  if (collection.get() == nullptr) return unavailable();
  return LoginKeyring{std::move(service), std::move(collection)};
}

// The items for (service, account), locked ones included; an empty list when there are none.
corvane_base::Result<std::vector<ObjectRef<SecretItem>>, CredentialError> find_items(
    const LoginKeyring& keyring, std::string_view service) {
  const Attributes attributes(service);
  ErrorSink error;
  GList* found = secret_collection_search_sync(keyring.collection.get(), item_schema(), attributes.get(),
                                               SECRET_SEARCH_ALL, nullptr, error.out());
  std::vector<ObjectRef<SecretItem>> items;
  for (GList* node = found; node != nullptr; node = node->next) {
    items.emplace_back(static_cast<SecretItem*>(node->data));  // takes the list's reference
  }
  g_list_free(found);
  if (error.failed()) return unavailable();
  return items;
}

// Looks the item up: the unlocked item, nothing when there is none, Unavailable for every other outcome.
corvane_base::Result<std::optional<ObjectRef<SecretItem>>, CredentialError> lookup(
    const LoginKeyring& keyring, std::string_view service) {
  std::vector<ObjectRef<SecretItem>> items = TRY(find_items(keyring, service));
  if (items.empty()) return std::optional<ObjectRef<SecretItem>>();
  ObjectRef<SecretItem>& item = items.front();
  if (secret_item_get_locked(item.get())) return unavailable();
  return std::optional<ObjectRef<SecretItem>>(std::move(item));
}

SecretValue* new_secret_value(std::string_view value) {
  const bool text = g_utf8_validate(value.data(), static_cast<gssize>(value.size()), nullptr) &&
                    value.find('\0') == std::string_view::npos;
  return secret_value_new(value.data(), static_cast<gssize>(value.size()),
                          text ? "text/plain" : "application/octet-stream");
}

}  // namespace

corvane_base::Result<std::string, CredentialError> read(const Turn& turn, std::string_view service) {
  if (!turn.held()) return turn_not_held();
  if (!is_attribute_text(service)) return std::unexpected(CredentialError::Invalid);
  const LoginKeyring keyring = TRY(open_login_keyring());
  const std::optional<ObjectRef<SecretItem>> item = TRY(lookup(keyring, service));
  if (!item.has_value()) return std::unexpected(CredentialError::NotFound);

  ErrorSink error;
  if (!secret_item_load_secret_sync(item->get(), nullptr, error.out())) return unavailable();
  SecretValue* value = secret_item_get_secret(item->get());
  if (value == nullptr) return unavailable();
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  corvane_base::Result<std::string, CredentialError> result = std::unexpected(CredentialError::Invalid);
  if (length <= kMaxValueBytes) result = std::string(bytes, length);
  secret_value_unref(value);
  return result;
}

corvane_base::Result<void, CredentialError> write(const Turn& turn, std::string_view service,
                                                  std::string_view value) {
  if (!turn.held()) return turn_not_held();
  if (value.empty() || value.size() > kMaxValueBytes || !is_attribute_text(service))
    return std::unexpected(CredentialError::Invalid);
  const LoginKeyring keyring = TRY(open_login_keyring());
  // Only a lookup that answered "not found" leads to a new item; any other failure ends here.
  const std::optional<ObjectRef<SecretItem>> item = TRY(lookup(keyring, service));

  SecretValue* secret = new_secret_value(value);
  ErrorSink error;
  bool stored = false;
  if (item.has_value()) {
    stored = secret_item_set_secret_sync(item->get(), secret, nullptr, error.out());
  } else {
    const Attributes attributes(service);
    const std::string label(service);
    ObjectRef<SecretItem> created(secret_item_create_sync(keyring.collection.get(), item_schema(),
                                                          attributes.get(), label.c_str(), secret,
                                                          SECRET_ITEM_CREATE_NONE, nullptr, error.out()));
    stored = created.get() != nullptr;
  }
  secret_value_unref(secret);
  if (!stored) return unavailable();
  return {};
}

corvane_base::Result<void, CredentialError> remove(const Turn& turn, std::string_view service) {
  if (!turn.held()) return turn_not_held();
  if (!is_attribute_text(service)) return std::unexpected(CredentialError::Invalid);
  const LoginKeyring keyring = TRY(open_login_keyring());
  const std::vector<ObjectRef<SecretItem>> items = TRY(find_items(keyring, service));
  for (const ObjectRef<SecretItem>& item : items) {
    ErrorSink error;
    if (!secret_item_delete_sync(item.get(), nullptr, error.out())) return unavailable();
  }
  return {};
}

corvane_base::Result<bool, CredentialError> present(const Turn& turn, std::string_view service) {
  if (!turn.held()) return turn_not_held();
  if (!is_attribute_text(service)) return std::unexpected(CredentialError::Invalid);
  const LoginKeyring keyring = TRY(open_login_keyring());
  const std::vector<ObjectRef<SecretItem>> items = TRY(find_items(keyring, service));
  return !items.empty();
}

}  // namespace corvane_credentials::keychain
