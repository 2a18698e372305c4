# Installs the vor_harness CMake package: the exported target
# harness::harness, a version file, and the per-case CTest registration
# (harness_cases.cmake, the same file this tree uses), so that a project
# with only the install can write
#
#   find_package(vor_harness REQUIRED)
#   target_link_libraries(my_cases PRIVATE harness::harness)
#   harness_discover_cases(my_cases)
include(CMakePackageConfigHelpers)

# The harness's own version, which find_package(vor_harness X) is matched
# against. It is not yeb's (PROJECT_VERSION, the version yeb runs as): the
# two change for different reasons. A new major number for a change that
# breaks a consumer (the headers, the target, harness_discover_cases).
set(VOR_HARNESS_VERSION 1.0.0)

set(_vor_harness_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/vor_harness)

install(EXPORT vor_harness_targets
  NAMESPACE harness::
  FILE vor_harness_targets.cmake
  DESTINATION ${_vor_harness_cmake_dir})

configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/vor_harness-config.cmake.in
  ${PROJECT_BINARY_DIR}/vor_harness-config.cmake
  INSTALL_DESTINATION ${_vor_harness_cmake_dir})
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/vor_harness-config-version.cmake
  VERSION ${VOR_HARNESS_VERSION}
  COMPATIBILITY SameMajorVersion)

install(FILES
  ${PROJECT_BINARY_DIR}/vor_harness-config.cmake
  ${PROJECT_BINARY_DIR}/vor_harness-config-version.cmake
  ${CMAKE_CURRENT_LIST_DIR}/harness_cases.cmake
  ${CMAKE_CURRENT_LIST_DIR}/harness_list_cases.cmake
  ${CMAKE_CURRENT_LIST_DIR}/harness_run_case.cmake
  DESTINATION ${_vor_harness_cmake_dir})
