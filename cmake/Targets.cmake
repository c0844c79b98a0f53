# One function per kind of target, so every library and test is declared the same way.

# corvane_library(NAME SOURCES... [DEPS ...]): a static library whose headers are included from src/.
function(corvane_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${CORVANE_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${CORVANE_UNITY} UNITY_BUILD_BATCH_SIZE 16)
endfunction()

# corvane_tests(NAME SOURCES... [DEPS ...] [OWNS_THREADS] [TEST_PROPERTIES ...]): the one test executable of a
# library, registered with ctest. Tests run from the project root so that they find testdata/ and
# ../shared/testdata/ by relative path.
#   OWNS_THREADS     the library shares state between threads: its tests carry the ctest label "threads" and
#                    also run under ThreadSanitizer (`make test-threads`, built through the target thread_tests)
#   TEST_PROPERTIES  further ctest properties of every test (RESOURCE_LOCK, say)
function(corvane_tests name)
  cmake_parse_arguments(ARG "OWNS_THREADS" "" "SOURCES;DEPS;TEST_PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${CORVANE_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${CORVANE_UNITY} UNITY_BUILD_BATCH_SIZE 16)
  set(properties ${ARG_TEST_PROPERTIES})
  if(ARG_OWNS_THREADS)
    list(APPEND properties LABELS threads)
    set_property(GLOBAL APPEND PROPERTY CORVANE_THREAD_TESTS ${name})
  endif()
  if(properties)
    set(properties PROPERTIES ${properties})
  endif()
  gtest_discover_tests(${name} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} DISCOVERY_MODE PRE_TEST ${properties})
endfunction()

# corvane_folder_library(NAME [DEPS ...] [TEST_DEPS ...] [OWNS_THREADS]): a library that is its folder. Every
# .cpp and .records file under the folder belongs to it, the `_test` ones to its test program NAME_tests (which
# also links TEST_DEPS), so a new module is a new file and never an edit of the folder's CMakeLists.txt. A
# folder without a source or schema yet declares nothing: the library begins with its first module.
function(corvane_folder_library name)
  cmake_parse_arguments(ARG "OWNS_THREADS" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} *.cpp)
  file(GLOB_RECURSE schemas CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} *.records)
  set(test_sources ${sources})
  set(test_schemas ${schemas})
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  list(FILTER test_sources INCLUDE REGEX "_test\\.cpp$")
  list(FILTER schemas EXCLUDE REGEX "_test\\.records$")
  list(FILTER test_schemas INCLUDE REGEX "_test\\.records$")
  if(NOT sources AND NOT schemas)
    return()
  endif()

  corvane_library(${name} SOURCES ${sources} DEPS ${ARG_DEPS})
  corvane_records(${name} SCHEMAS ${schemas})

  set(threads)
  if(ARG_OWNS_THREADS)
    set(threads OWNS_THREADS)
  endif()
  corvane_tests(${name}_tests SOURCES ${test_sources} DEPS ${name} ${ARG_TEST_DEPS} ${threads})
  corvane_records(${name}_tests SCHEMAS ${test_schemas})
endfunction()
