# The program's Debian package, made by tools/package: the program and its
# PDF helper side by side in bin/ (the program looks for the helper beside
# itself), a desktop entry, Depends worked out by dpkg-shlibdeps and
# PackageKit recommended, through which the program installs its updates.
# Installing, and so packaging, needs only what it installs built, never
# the tests and benchmarks.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
install(TARGETS quembino-zelto RUNTIME DESTINATION bin)
if(TARGET quembino-zelto-pdf-check)
  install(TARGETS quembino-zelto-pdf-check RUNTIME DESTINATION bin)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/quembino-zelto.desktop DESTINATION share/applications)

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
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS packagekit)
# The name the update feed's manifests give the package.
set(CPACK_DEBIAN_FILE_NAME "Quembino-Zelto-Linux_${PROJECT_VERSION}_${ZELTO_BUILD_NUMBER}_${zelto_package_arch}.deb")
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
include(CPack)
