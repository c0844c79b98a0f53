# Record schemas: corvane_records(<library target> SCHEMAS a.records b.records ...)
#
# Runs tools/recordgen at build time for each schema (paths relative to the calling CMakeLists.txt) and adds
# the generated <schema>.hpp and <schema>.cpp to the library. The generated files live in the build tree
# under generated/records/, at the schema's path below src/ (src/corvane_core/work/step.records gives
# "corvane_core/work/step.records.hpp"), and that folder is added to the library's public include path.
# A schema error fails the build with `file:line:column: message`. See docs/records.md.

find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(CORVANE_RECORDGEN ${PROJECT_SOURCE_DIR}/tools/recordgen/generate.py)
set(CORVANE_RECORDS_DIR ${PROJECT_BINARY_DIR}/generated/records)
file(GLOB CORVANE_RECORDGEN_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/recordgen/recordgen/*.py)

function(corvane_records target)
  cmake_parse_arguments(ARG "" "" "SCHEMAS" ${ARGN})
  foreach(schema IN LISTS ARG_SCHEMAS)
    get_filename_component(schema_path ${schema} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${schema_path})
    string(REGEX REPLACE "^src/" "" generated ${relative})
    set(header ${CORVANE_RECORDS_DIR}/${generated}.hpp)
    set(source ${CORVANE_RECORDS_DIR}/${generated}.cpp)
    set(stamp ${CORVANE_RECORDS_DIR}/${generated}.stamp)
    # The generator rewrites a file only when its text changes; the stamp marks the run, so that an edit of
    # the generator recompiles only what it really changed.
    add_custom_command(
      OUTPUT ${stamp}
      BYPRODUCTS ${header} ${source}
      COMMAND Python3::Interpreter -B ${CORVANE_RECORDGEN} --root ${PROJECT_SOURCE_DIR} --out ${CORVANE_RECORDS_DIR}
              --stamp ${stamp} ${schema_path}
      DEPENDS ${schema_path} ${CORVANE_RECORDGEN} ${CORVANE_RECORDGEN_SOURCES}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      COMMENT "Generating records from ${relative}"
      VERBATIM)
    target_sources(${target} PRIVATE ${stamp} ${header} ${source})
  endforeach()
  target_include_directories(${target} PUBLIC ${CORVANE_RECORDS_DIR})
endfunction()
