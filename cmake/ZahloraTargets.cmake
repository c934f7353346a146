# One static library per layer. Sources are picked up from the layer's folder,
# so adding a file needs no edit here; each layer links only the layers below.

set(ZAHLORA_WARNINGS -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor)

# Sources are globbed, and an incremental build with CMake 3.25 does not run
# moc again for a header that appeared since the last build (the moc step only
# depends on the headers it saw before). When the list of sources changes, the
# moc step's stamp is removed so that the next build runs it again.
function(zahlora_rerun_moc_on_new_files target sources)
  string(REPLACE ";" "\n" listing "${sources}")
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt")
  set(previous "")
  if(EXISTS "${list_file}")
    file(READ "${list_file}" previous)
  endif()
  if(NOT previous STREQUAL "${listing}\n")
    file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp")
    file(WRITE "${list_file}" "${listing}\n")
  endif()
endfunction()

# Sources are compiled eight to a unit: most of a file's compile time goes to
# the Qt and standard headers and templates every file includes. A name in a
# file's unnamed namespace therefore needs to be unique in its target. GCC
# takes the files after the first in a unit for headers and warns of classes
# based on unnamed-namespace types, which are right in a source file.
function(zahlora_compile_in_units target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()

function(zahlora_layer name)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h" "${CMAKE_CURRENT_SOURCE_DIR}/*.ui"
       "${CMAKE_CURRENT_SOURCE_DIR}/*.qrc")
  list(FILTER sources EXCLUDE REGEX "/CMakeFiles/")
  if(NOT sources MATCHES "\\.cpp")
    # A layer without code yet still passes its dependencies on.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${name} INTERFACE ${ARG_LINKS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  zahlora_rerun_moc_on_new_files(${name} "${sources}")
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_compile_options(${name} PRIVATE ${ZAHLORA_WARNINGS})
  zahlora_compile_in_units(${name})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
endfunction()

# The tests' own code is optimised less than the code they test, which is
# compiled as the program ships: it runs briefly and compiles twice as fast.
set(ZAHLORA_TEST_CODE_OPTIMIZATION $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-O1>)

# Under AddressSanitizer and UndefinedBehaviorSanitizer the program's code is
# what is checked: the tests' own code is compiled without them (it is
# still linked with their run-time, which watches every allocation), and
# each test executable runs whole, in four shards, because a sanitized
# process takes a second and a half to start: one process per test spent
# most of the pass on starting.
set(ZAHLORA_TEST_SHARDS 4)
function(zahlora_sanitized_test_runs name)
  target_compile_options(${name} PRIVATE -fno-sanitize=all)
  math(EXPR last "${ZAHLORA_TEST_SHARDS} - 1")
  foreach(shard RANGE ${last})
    add_test(NAME ${name}.shard${shard} COMMAND ${name})
    set_tests_properties(${name}.shard${shard} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${ZAHLORA_TEST_SHARDS};GTEST_SHARD_INDEX=${shard}"
        TIMEOUT 2400)
  endforeach()
endfunction()

# A test executable per layer from every *.cpp below tests/<layer>, without
# the folders named in EXCLUDE (which build executables of their own), and
# with those of the folders named in ALSO (full paths), whose tests run first.
function(zahlora_test_suite name)
  cmake_parse_arguments(ARG "" "" "LINKS;EXCLUDE;ALSO" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  foreach(folder IN LISTS ARG_ALSO)
    file(GLOB_RECURSE also CONFIGURE_DEPENDS "${folder}/*.cpp" "${folder}/*.h")
    list(PREPEND sources ${also})
  endforeach()
  foreach(folder IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${folder}/")
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  zahlora_rerun_moc_on_new_files(${name} "${sources}")
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  target_compile_options(${name} PRIVATE ${ZAHLORA_WARNINGS} ${ZAHLORA_TEST_CODE_OPTIMIZATION})
  zahlora_compile_in_units(${name})
  target_compile_definitions(${name} PRIVATE
      ZAHLORA_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
      ZAHLORA_SHARED_DIR="${PROJECT_SOURCE_DIR}/../shared")
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} zahlora_testsupport GTest::gmock)
  if(ZAHLORA_SANITIZE)
    zahlora_sanitized_test_runs(${name})
  else()
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()
