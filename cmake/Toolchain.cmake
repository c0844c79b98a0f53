# Compiler launcher, linker and sanitizers: everything that changes how code is built, not what.

set(CORVANE_SANITIZE OFF CACHE STRING
    "OFF; ON for AddressSanitizer and UndefinedBehaviorSanitizer; thread for ThreadSanitizer")
set_property(CACHE CORVANE_SANITIZE PROPERTY STRINGS OFF ON thread)
option(CORVANE_UNITY "Build project libraries as unity builds" ON)
option(CORVANE_BENCH "Build the benchmarks in bench/" OFF)
option(CORVANE_FUZZ "Build the libFuzzer targets in src/corvane_json/fuzz/ (clang only; see scripts/fuzz)" OFF)
# The check build: scripts/check-compile configures it with CORVANE_UNITY=OFF (see cmake/Checks.cmake).
option(CORVANE_CHECK "Add corvane_check: every source and every header compiled alone" OFF)

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

find_program(MOLD_PROGRAM mold)
if(MOLD_PROGRAM)
  add_link_options(-fuse-ld=mold)
endif()

# Sanitizer builds exist to run the tests: -Og keeps the optimiser's warnings (uninitialised values, null
# dereferences) and readable reports, and -g1 keeps the file and line of every frame. Against -O2 -g this more
# than halves the compile time of the large test batches, which dominates CI.
if(CORVANE_SANITIZE AND CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
  set(CMAKE_C_FLAGS_RELWITHDEBINFO "-Og -g1 -DNDEBUG")
  set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-Og -g1 -DNDEBUG")
endif()

if(CORVANE_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(CORVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Project code only: third-party code is built without these. -Wpedantic stays off because the
# TRY macro is a GNU statement expression.
set(CORVANE_WARNINGS
    -Wall -Wextra -Werror
    -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual
    -Wconversion -Wsign-conversion -Wnull-dereference -Wimplicit-fallthrough)

# g++ 12 at -O3 reports `"literal" + std::string` as an overlapping memcpy (GCC bug 105329, fixed in 13):
# a false report that would fail every optimised build of code that merely concatenates strings.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND CORVANE_WARNINGS -Wno-restrict)
  # At -O2 and -O3 it also reports moves of std::variant and std::optional members as reads of
  # uninitialised storage once enough of them inline into one unity batch (GCC bug 105593 and its kin), so a
  # new file that reshuffles the batches can fail code that did not change. The warning stays on in the
  # sanitizer builds (-Og), which CI runs, so real cases are still caught there.
  # A plain flag, not a generator expression: the warning list also goes onto compiler command lines that
  # CMake does not expand (tools/checks).
  if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo)$" AND NOT CORVANE_SANITIZE)
    list(APPEND CORVANE_WARNINGS -Wno-maybe-uninitialized)
  endif()
endif()
