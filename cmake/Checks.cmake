# The check build (CORVANE_CHECK=ON with CORVANE_UNITY=OFF; scripts/check-compile drives it). Its one target,
# corvane_check, compiles the following and links nothing:
#
#   - the object files of every target, each source on its own (the unity build would hide a source that
#     leans on an include of the one before it in its batch);
#   - every header under src/ and every generated *.records.hpp alone, through a one-line translation unit
#     compiled with the flags of its folder's libraries (a generated one: of the target that generates it),
#     so a header that relies on an earlier include fails here;
#   - the fuzz targets' sources, with g++ (their own build needs clang and libFuzzer).
#
# Its compile_commands.json lists every real source file with its flags, for clangd and clang-tidy.
# Included at the end of the top-level CMakeLists.txt, when every target is declared.

if(CORVANE_UNITY)
  message(FATAL_ERROR "CORVANE_CHECK compiles each source on its own: configure it with -DCORVANE_UNITY=OFF")
endif()

set(CORVANE_CHECK_DIR ${PROJECT_BINARY_DIR}/check)

# Every target declared in `dir` and the folders below it.
function(corvane_check_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    corvane_check_collect_targets(${subdir} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Gives `target` the compile flags a source of `owner` gets: its include folders, definitions and options
# (the project's warnings among them), and the usage requirements of what it links. One exception: an imported
# target declared inside a folder (pkg_check_modules' PkgConfig::LIBSECRET, say) is not visible here, so a
# library's private dependency of that kind is left out; its public header may not need it anyway, since a
# user of the library could not compile it either.
function(corvane_check_flags_of target owner)
  foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS LINK_LIBRARIES)
    get_target_property(${property} ${owner} ${property})
    if(NOT ${property})
      set(${property} "")
    endif()
  endforeach()
  target_include_directories(${target} PRIVATE ${INCLUDE_DIRECTORIES})
  target_compile_definitions(${target} PRIVATE ${COMPILE_DEFINITIONS})
  target_compile_options(${target} PRIVATE ${COMPILE_OPTIONS})
  foreach(library IN LISTS LINK_LIBRARIES)
    if(TARGET ${library})
      target_link_libraries(${target} PRIVATE ${library})
    endif()
  endforeach()
  get_target_property(type ${owner} TYPE)
  if(NOT type STREQUAL "EXECUTABLE")
    target_link_libraries(${target} PRIVATE ${owner})
  endif()
endfunction()

# One translation unit per header, written only when its text changes so a reconfigure recompiles nothing.
# The unit's path mirrors the header's (check/headers/<include path>.cpp), which scripts/check-compile reads
# back to name the header that failed.
function(corvane_check_header_units out)
  set(units "")
  foreach(header IN LISTS ARGN)
    set(unit ${CORVANE_CHECK_DIR}/headers/${header}.cpp)
    file(CONFIGURE OUTPUT ${unit} CONTENT "#include \"${header}\"\n" @ONLY)
    list(APPEND units ${unit})
  endforeach()
  set(${out} ${units} PARENT_SCOPE)
endfunction()

# The targets whose flags a folder's headers get: the folder's libraries (corvane_json and its test-support
# library corvane_json_test_zoo, say), or, in a folder without one such as corvane_desktop, its executables.
function(corvane_check_owners_in folder out)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  set(libraries "")
  set(executables "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC|SHARED|OBJECT)_LIBRARY$")
      list(APPEND libraries ${target})
    elseif(type STREQUAL "EXECUTABLE")
      list(APPEND executables ${target})
    endif()
  endforeach()
  if(libraries)
    set(${out} ${libraries} PARENT_SCOPE)
  else()
    set(${out} ${executables} PARENT_SCOPE)
  endif()
endfunction()

corvane_check_collect_targets(${PROJECT_SOURCE_DIR} corvane_all_targets)
set(corvane_check_objects "")
set(corvane_check_targets "")
foreach(target IN LISTS corvane_all_targets)
  get_target_property(type ${target} TYPE)
  if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
    list(APPEND corvane_check_objects $<TARGET_OBJECTS:${target}>)
  endif()
endforeach()

# The headers of each library folder under src/.
file(GLOB corvane_check_folders LIST_DIRECTORIES true RELATIVE ${PROJECT_SOURCE_DIR}/src
     ${PROJECT_SOURCE_DIR}/src/corvane_*)
foreach(folder IN LISTS corvane_check_folders)
  if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/src/${folder})
    continue()
  endif()
  corvane_check_owners_in(${PROJECT_SOURCE_DIR}/src/${folder} owners)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/src
       ${PROJECT_SOURCE_DIR}/src/${folder}/*.hpp)
  if(NOT headers OR NOT owners)
    continue()
  endif()
  corvane_check_header_units(units ${headers})
  add_library(${folder}_check_headers OBJECT ${units})
  foreach(owner IN LISTS owners)
    corvane_check_flags_of(${folder}_check_headers ${owner})
  endforeach()
  list(APPEND corvane_check_targets ${folder}_check_headers)
endforeach()

# The generated record headers, each compiled with the flags of the target that generates it. The unit waits
# for the generator's run (its stamp) rather than for the owner's build, so nothing is linked first.
foreach(target IN LISTS corvane_all_targets)
  get_target_property(sources ${target} SOURCES)
  set(headers "")
  set(stamps "")
  foreach(source IN LISTS sources)
    cmake_path(IS_PREFIX CORVANE_RECORDS_DIR "${source}" NORMALIZE generated)
    if(generated AND source MATCHES "\\.records\\.hpp$")
      file(RELATIVE_PATH header ${CORVANE_RECORDS_DIR} ${source})
      list(APPEND headers ${header})
    elseif(generated AND source MATCHES "\\.records\\.stamp$")
      list(APPEND stamps ${source})
    endif()
  endforeach()
  if(NOT headers)
    continue()
  endif()
  corvane_check_header_units(units ${headers})
  set_source_files_properties(${units} PROPERTIES OBJECT_DEPENDS "${stamps}")
  add_library(${target}_check_records OBJECT ${units})
  corvane_check_flags_of(${target}_check_records ${target})
  list(APPEND corvane_check_targets ${target}_check_records)
endforeach()

# The fuzz targets' sources (src/<library>/fuzz/*.cpp), compiled against their folder's libraries.
file(GLOB corvane_check_fuzz_folders LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/src/corvane_*/fuzz)
foreach(fuzz_folder IN LISTS corvane_check_fuzz_folders)
  get_filename_component(folder ${fuzz_folder} DIRECTORY)
  get_filename_component(library ${folder} NAME)
  file(GLOB sources CONFIGURE_DEPENDS ${fuzz_folder}/*.cpp)
  corvane_check_owners_in(${folder} owners)
  if(NOT sources OR NOT owners OR CORVANE_FUZZ)
    continue()
  endif()
  add_library(${library}_check_fuzz OBJECT ${sources})
  foreach(owner IN LISTS owners)
    corvane_check_flags_of(${library}_check_fuzz ${owner})
  endforeach()
  list(APPEND corvane_check_targets ${library}_check_fuzz)
endforeach()

foreach(target IN LISTS corvane_check_targets)
  list(APPEND corvane_check_objects $<TARGET_OBJECTS:${target}>)
endforeach()

# Depends on the object files themselves, not on the targets: building a target would archive and link it.
add_custom_target(corvane_check DEPENDS ${corvane_check_objects})
