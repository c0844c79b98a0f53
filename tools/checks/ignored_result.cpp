// Compiled by the ignored_result_* tests (tools/checks/CMakeLists.txt) with the project's compiler and
// warning flags, never linked. With CORVANE_IGNORE_RESULT set it drops one Result, which must not compile;
// without it the same code uses every Result and must compile, so the failure is the dropped Result's alone.

#include <string_view>

#include "corvane_base/error.hpp"

namespace snippet {

enum class ParseError { Empty };

corvane_base::Result<int, ParseError> parse(std::string_view text);
corvane_base::Result<void, ParseError> check(std::string_view text);

struct Reader {
  corvane_base::Result<int, ParseError> next();
};

int use(Reader& reader) {
#if CORVANE_IGNORE_RESULT == 1
  parse("1");
#elif CORVANE_IGNORE_RESULT == 2
  check("1");
#elif CORVANE_IGNORE_RESULT == 3
  reader.next();
#endif
  if (!check("2")) return -1;
  auto next = reader.next();
  return parse("3").value_or(0) + next.value_or(0);
}

}  // namespace snippet
