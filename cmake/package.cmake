# What `cmake --install` adds for hosts beyond the targets' own files: the CMake package
# (find_package(VemoWrapper) gives VemoWrapper::VemoWrapper and VemoWrapper::posixwin), the
# pkg-config file, and the documentation. The build tree is a package too, for hosts built
# against it before anything is installed.
include(CMakePackageConfigHelpers)

set(vemo_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/VemoWrapper)
install(EXPORT VemoWrapperTargets NAMESPACE VemoWrapper:: DESTINATION ${vemo_cmake_dir})
export(EXPORT VemoWrapperTargets NAMESPACE VemoWrapper:: FILE ${CMAKE_BINARY_DIR}/VemoWrapperTargets.cmake)
file(WRITE ${CMAKE_BINARY_DIR}/VemoWrapperConfig.cmake
  "include(\${CMAKE_CURRENT_LIST_DIR}/VemoWrapperTargets.cmake)\n")
write_basic_package_version_file(${CMAKE_BINARY_DIR}/VemoWrapperConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/VemoWrapperConfig.cmake ${CMAKE_BINARY_DIR}/VemoWrapperConfigVersion.cmake
  DESTINATION ${vemo_cmake_dir})

# The prefix is found from the file's own place, so the file holds for any --prefix given at
# install time. Libs carries an RPATH so that a host linked with it runs with no environment set.
file(RELATIVE_PATH vemo_pc_to_prefix /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/vemowrapper.pc.in ${CMAKE_BINARY_DIR}/vemowrapper.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/vemowrapper.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# docs/ as a folder beside the README, so that the README's links hold.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs DESTINATION ${CMAKE_INSTALL_DOCDIR})
