# The program's Debian package, made by tools/package: the program and its
# PDF helper side by side in bin/ (the program looks for the helper beside
# itself), its modules in lib/quembino-zelto, the update helper where
# ZELTO_INSTALL_HELPER says with the polkit action that lets an administrator
# run it, a desktop entry, Depends worked out by dpkg-shlibdeps, and
# PackageKit and pkexec recommended, through which the program installs its
# updates.
# Installing, and so packaging, needs only what it installs built, never
# the tests and benchmarks.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
install(TARGETS quembino-zelto RUNTIME DESTINATION bin)
# The modules the program opens at first use, where it looks for them from
# its bin/ folder (ZeltoModule).
foreach(module quembino-zelto-printing quembino-zelto-camera quembino-zelto-pdf quembino-zelto-network)
  if(TARGET ${module})
    install(TARGETS ${module} LIBRARY DESTINATION lib/quembino-zelto)
  endif()
endforeach()
if(TARGET quembino-zelto-pdf-check)
  install(TARGETS quembino-zelto-pdf-check RUNTIME DESTINATION bin)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/quembino-zelto.desktop DESTINATION share/applications)
if(TARGET quembino-zelto-install-update)
  get_filename_component(zelto_helper_folder "${ZELTO_INSTALL_HELPER}" DIRECTORY)
  get_filename_component(zelto_helper_name "${ZELTO_INSTALL_HELPER}" NAME)
  string(REGEX REPLACE "^/usr/" "" zelto_helper_folder "${zelto_helper_folder}")
  set_target_properties(quembino-zelto-install-update PROPERTIES OUTPUT_NAME ${zelto_helper_name})
  install(TARGETS quembino-zelto-install-update RUNTIME DESTINATION ${zelto_helper_folder})
  configure_file(${CMAKE_SOURCE_DIR}/packaging/com.mavelt.quembino.zelto.install-update.policy.in
                 ${CMAKE_BINARY_DIR}/packaging/com.mavelt.quembino.zelto.install-update.policy @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/com.mavelt.quembino.zelto.install-update.policy
          DESTINATION share/polkit-1/actions)
endif()

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(zelto_package_arch arm64)
  set(zelto_debian_arch arm64)
else()
  set(zelto_package_arch x86_64)
  set(zelto_debian_arch amd64)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quembino-zelto)
set(CPACK_PACKAGE_VENDOR "Mavelt")
set(CPACK_PACKAGE_CONTACT "Mavelt <soporte@quembino.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Caja registradora de Quembino para México")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_NAME quembino-zelto)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
if(ZELTO_BUILD_NUMBER)
  set(CPACK_DEBIAN_PACKAGE_RELEASE ${ZELTO_BUILD_NUMBER})
endif()
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${zelto_debian_arch})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "packagekit, pkexec")
# The name the update feed's manifests give the package.
set(CPACK_DEBIAN_FILE_NAME "Quembino-Zelto-Linux_${PROJECT_VERSION}_${ZELTO_BUILD_NUMBER}_${zelto_package_arch}.deb")
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
include(CPack)
