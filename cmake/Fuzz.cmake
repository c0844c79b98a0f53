# The libFuzzer build (CORVANE_FUZZ=ON, clang only; scripts/fuzz drives it). Included by the fuzz targets'
# CMakeLists.txt, after the libraries they test are declared.
#
#   corvane_fuzz_instrument(<library>...)  compiles a project library with coverage and the sanitizers
#   corvane_fuzz_target(NAME SOURCES... DEPS ...)  a fuzz target: libFuzzer's main, AddressSanitizer, UBSan

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "CORVANE_FUZZ needs clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++")
endif()

# UBSan findings stop the run like AddressSanitizer's, so libFuzzer keeps the input that caused them.
set(CORVANE_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)

# libstdc++ 12 offers <expected> only to compilers with conditionally trivial special members, which clang
# gains in version 16. For older clang, a copy of the header with that guard lowered and the trivial
# special members taken out (std::expected is then never trivially copyable, which changes no behaviour) is
# put in front of the system headers, for the fuzz build only.
set(CORVANE_FUZZ_COMPAT_DIR ${PROJECT_BINARY_DIR}/fuzz-compat)
if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
  set(probe ${CORVANE_FUZZ_COMPAT_DIR}/probe.cpp)
  file(WRITE ${probe} "#include <expected>\n")
  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} -std=gnu++2b -M ${probe}
    OUTPUT_VARIABLE probe_deps
    RESULT_VARIABLE probe_result)
  string(REGEX MATCH "[^ \t\n\\\\]*/c\\+\\+/[0-9]+/expected" system_expected "${probe_deps}")
  if(NOT probe_result EQUAL 0 OR NOT system_expected)
    message(FATAL_ERROR "CORVANE_FUZZ: cannot find libstdc++'s <expected> for ${CMAKE_CXX_COMPILER}")
  endif()
  file(READ ${system_expected} text)
  string(REPLACE "__cpp_concepts >= 202002L" "__cpp_concepts >= 201907L" text "${text}")
  string(REPLACE "      expected(const expected&) = default;\n" "" text "${text}")
  string(REPLACE "      expected(expected&&) = default;\n" "" text "${text}")
  string(REPLACE "      constexpr ~expected() = default;\n" "" text "${text}")
  string(REPLACE "(!is_trivially_" "(true || !is_trivially_" text "${text}")
  file(WRITE ${CORVANE_FUZZ_COMPAT_DIR}/include/expected "${text}")
  set(CORVANE_FUZZ_COMPAT_INCLUDE ${CORVANE_FUZZ_COMPAT_DIR}/include)
endif()

# clang 14 knows every flag of the project's warning set, and the code builds clean under it: kept as is.
set(CORVANE_FUZZ_WARNINGS ${CORVANE_WARNINGS})

function(corvane_fuzz_instrument)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link ${CORVANE_FUZZ_SANITIZERS})
    if(CORVANE_FUZZ_COMPAT_INCLUDE)
      target_include_directories(${target} SYSTEM BEFORE PUBLIC ${CORVANE_FUZZ_COMPAT_INCLUDE})
    endif()
  endforeach()
endfunction()

function(corvane_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${CORVANE_FUZZ_WARNINGS} -fsanitize=fuzzer ${CORVANE_FUZZ_SANITIZERS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer ${CORVANE_FUZZ_SANITIZERS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()
