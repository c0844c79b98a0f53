#include "corvane_base/log.hpp"

#include <cstdio>
#include <mutex>
#include <utility>

#include "corvane_base/thread_name.hpp"

namespace corvane_base::log {

namespace {

// One lock orders every line and guards the capture chain.
std::mutex& emit_lock() {
  static std::mutex lock;
  return lock;
}

Capture*& current_capture() {
  static Capture* capture = nullptr;
  return capture;
}

bool needs_quotes(std::string_view value) {
  if (value.empty()) return true;
  for (char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == '"' || c == '\\' || c == 0x7f) return true;
  }
  return false;
}

void append_value(std::string& out, std::string_view value) {
  if (!needs_quotes(value)) {
    out += value;
    return;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 0xf];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

}  // namespace

std::string_view to_string(Level level) {
  switch (level) {
    case Level::Error:
      return "ERROR";
    case Level::Warn:
      return "WARN";
    case Level::Info:
      return "INFO";
    case Level::Debug:
      return "DEBUG";
  }
  return "INFO";
}

std::string_view Event::field(std::string_view name) const {
  for (const auto& [key, value] : fields) {
    if (key == name) return value;
  }
  return {};
}

std::string format_line(const Event& event) {
  std::string line;
  line += to_string(event.level);
  line += ' ';
  line += event.target;
  line += ": ";
  line += event.message;
  for (const auto& [name, value] : event.fields) {
    line += ' ';
    line += name;
    line += '=';
    append_value(line, value);
  }
  return line;
}

void emit(Level level, std::string_view target, std::string_view message, std::vector<Field> fields) {
  Event event{.level = level, .target = std::string(target), .message = std::string(message), .fields = {}};
  event.fields.reserve(fields.size() + 1);
  for (auto& field : fields) event.fields.emplace_back(std::string(field.name), std::move(field.value));
  const std::string_view thread = current_thread_name();
  if (!thread.empty()) event.fields.emplace_back("thread", std::string(thread));

  std::lock_guard hold(emit_lock());
  if (Capture* capture = current_capture()) {
    capture->events_.push_back(std::move(event));
    return;
  }
  std::string line = format_line(event);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

Capture::Capture() {
  std::lock_guard hold(emit_lock());
  previous_ = std::exchange(current_capture(), this);
}

Capture::~Capture() {
  std::lock_guard hold(emit_lock());
  current_capture() = previous_;
}

std::vector<Event> Capture::events() const {
  std::lock_guard hold(emit_lock());
  return events_;
}

std::vector<Event> Capture::events(std::string_view message) const {
  std::lock_guard hold(emit_lock());
  std::vector<Event> matching;
  for (const Event& event : events_) {
    if (event.message == message) matching.push_back(event);
  }
  return matching;
}

}  // namespace corvane_base::log
