# The installed CMake package: find_package(sequencediagram_core CONFIG) gives the four
# layers as sequencediagram_core::hostservices, ::qfzero, ::lang and ::kernel, each with its
# include folder and its dependencies. A host may use any release of the same major version.
include(CMakePackageConfigHelpers)

set(SD_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/sequencediagram_core)

install(EXPORT sequencediagram_core_targets
  NAMESPACE sequencediagram_core::
  FILE sequencediagram_coreTargets.cmake
  DESTINATION ${SD_PACKAGE_DIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/sequencediagram_coreConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/sequencediagram_coreConfig.cmake
  INSTALL_DESTINATION ${SD_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/sequencediagram_coreConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/sequencediagram_coreConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/sequencediagram_coreConfigVersion.cmake
  DESTINATION ${SD_PACKAGE_DIR})
