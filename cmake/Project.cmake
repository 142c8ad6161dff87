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
# the library itself is compiled, the SONAME from the project's major version, and its
# public header folder HEADERS. The library and that folder are installed and the target
# joins the package's export set as sequencediagram_core::<EXPORT_NAME>; an installed
# library finds the other layers beside itself.
function(sd_add_layer_library target export_define)
  cmake_parse_arguments(ARG "" "EXPORT_NAME;HEADERS" "SOURCES" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  target_compile_definitions(${target} PRIVATE ${export_define})
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${ARG_HEADERS}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  set_target_properties(${target} PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    EXPORT_NAME ${ARG_EXPORT_NAME}
    INSTALL_RPATH "$ORIGIN")
  sd_project_warnings(${target})
  install(TARGETS ${target} EXPORT sequencediagram_core_targets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(DIRECTORY ${ARG_HEADERS}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endfunction()

# One GoogleTest executable per test folder: every .cpp of the folder.
function(sd_add_test_suite name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  sd_project_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()
