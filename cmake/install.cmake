include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

set(package_dir "${CMAKE_INSTALL_LIBDIR}/cmake/${PROJECT_NAME}")
set(version_file "${PROJECT_BINARY_DIR}/${PROJECT_NAME}ConfigVersion.cmake")
write_basic_package_version_file("${version_file}" COMPATIBILITY SameMajorVersion)

install(TARGETS overlay_client EXPORT package INCLUDES DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(FILES "$<TARGET_FILE_DIR:overlay_client>/$<TARGET_FILE_BASE_NAME:overlay_client>.pdb" TYPE BIN)
install(FILES include/tessarine_overlay_client.h TYPE INCLUDE)
install(FILES "${version_file}" DESTINATION "${package_dir}")
install(EXPORT package NAMESPACE Tessarine:: FILE ${PROJECT_NAME}Config.cmake
        DESTINATION "${package_dir}")
