// The corvane executable. Until the browser window exists it only says what it is.

#include <cstdio>

int main() {
  std::printf("Corvane %s: a web browser with a built-in AI agent (browser window not built yet)\n",
              CORVANE_VERSION);
  return 0;
}
