# Shared helpers for the per-folder libraries, test executables and benchmarks.
# Sources are collected per folder so that adding a unit needs no edit here.

# corvane_library(<target> [DEPS ...] [EXCLUDE <sub-folder> ...]): every .cpp of the calling
# folder and its sub-folders (a library may group its units by concern), except sub-folders
# that are libraries of their own.
function(corvane_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(excluded ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${excluded}/")
  endforeach()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# corvane_test(<target> [DEPS ...] [LABEL unit|interop|gui]): every .cpp of the calling
# folder in one GoogleTest executable; test data lives in the folder's data/. A test whose
# suite or name contains "Interop" (it runs an outside tool or a real client) is labelled
# interop, with a time limit, whatever the executable's label.
function(corvane_test target)
  cmake_parse_arguments(ARG "" "LABEL" "DEPS" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  find_package(GTest REQUIRED)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE
    CORVANE_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
  include(GoogleTest)
  gtest_discover_tests(${target} TEST_FILTER "-*Interop*" PROPERTIES LABELS ${ARG_LABEL} DISCOVERY_TIMEOUT 120)
  gtest_discover_tests(${target} TEST_FILTER "*Interop*" PROPERTIES LABELS interop TIMEOUT 120
                       DISCOVERY_TIMEOUT 120)
endfunction()
