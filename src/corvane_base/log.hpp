#pragma once
// Diagnostics: one structured event per line on standard error, or into a capture while a test holds one.
//
// An event has a level, a target (the module that speaks, "corvane_notes::service"), a fixed message and
// named fields. Messages are constant texts, so a reader can search for them; what varies goes into fields.
// Secrets never go into either.
//
//   corvane_base::log::warn("corvane_notes::service", "notes folder unavailable", {{"error", text}});
//
// writes
//
//   WARN corvane_notes::service: notes folder unavailable error="No such file or directory"
//   thread=corvane-notes
//
// Emitting is safe from any thread; lines from different threads never interleave.

#include <string>
#include <string_view>
#include <vector>

namespace corvane_base::log {

enum class Level { Error, Warn, Info, Debug };

std::string_view to_string(Level level);

struct Field {
  std::string_view name;
  std::string value;
};

// An emitted event as a capture keeps it.
struct Event {
  Level level = Level::Info;
  std::string target;
  std::string message;
  std::vector<std::pair<std::string, std::string>> fields;  // in the order given, the thread's name last

  // The value of the first field of that name, or empty.
  std::string_view field(std::string_view name) const;
};

void emit(Level level, std::string_view target, std::string_view message, std::vector<Field> fields = {});

inline void error(std::string_view target, std::string_view message, std::vector<Field> fields = {}) {
  emit(Level::Error, target, message, std::move(fields));
}
inline void warn(std::string_view target, std::string_view message, std::vector<Field> fields = {}) {
  emit(Level::Warn, target, message, std::move(fields));
}
inline void info(std::string_view target, std::string_view message, std::vector<Field> fields = {}) {
  emit(Level::Info, target, message, std::move(fields));
}

// One line for an event: level, target, message, then name=value pairs; a value that is empty or holds a
// blank, a quote, a backslash or a control character is quoted, with those escaped, so a line never splits.
std::string format_line(const Event& event);

// While a Capture lives, events go into it instead of standard error (tests). Captures nest: the newest
// one receives. Destroy them in the reverse order of creation.
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::vector<Event> events() const;
  // The events of one message, in the order emitted.
  std::vector<Event> events(std::string_view message) const;

 private:
  friend void emit(Level, std::string_view, std::string_view, std::vector<Field>);
  Capture* previous_ = nullptr;
  std::vector<Event> events_;  // guarded by the emitting lock
};

}  // namespace corvane_base::log
