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
