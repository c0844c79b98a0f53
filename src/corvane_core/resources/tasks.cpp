#include "corvane_core/resources/tasks.hpp"

#include <array>
#include <string_view>

#include "corvane_core/navigation.hpp"

namespace corvane_core::resources {

bool validate(const TaskContext& context) {
  return navigation::is_allowed_str(context.url) && context.title.size() <= kMaxTaskContextTitleBytes &&
         std::string_view(context.title).find('\0') == std::string_view::npos;
}

bool distinct_task_fields(std::span<const TaskField> fields) {
  if (fields.size() > kMaxTaskFields) return false;
  std::array<bool, std::variant_size_v<decltype(TaskField::value)>> seen{};
  for (const TaskField& field : fields) {
    bool& property = seen[field.value.index()];
    if (property) return false;
    property = true;
  }
  return true;
}

}  // namespace corvane_core::resources
