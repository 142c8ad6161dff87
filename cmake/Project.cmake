# Shared build settings: warnings, sanitizers and helpers for the targets of every layer.

if(SD_SANITIZE)
  add_compile_options(-fsanitize=${SD_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${SD_SANITIZE} -fno-sanitize-recover=all)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC's flow analysis gives false "maybe uninitialized" reports on instrumented code
    # (std::function, boost::optional); the plain build keeps the warning as an error.
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()

# Warnings as errors on our own code only; dependencies come in as system includes.
function(sd_project_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wold-style-cast -Wnon-virtual-dtor
    -Wcast-align -Woverloaded-virtual -Werror)
endfunction()

# A shared library of one layer: hidden visibility, an export macro switched on while
# the library itself is compiled.
function(sd_add_layer_library target export_define)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  target_compile_definitions(${target} PRIVATE ${export_define})
  sd_project_warnings(${target})
endfunction()

# One GoogleTest executable per test folder: every .cpp of the folder.
function(sd_add_test_suite name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  sd_project_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()
