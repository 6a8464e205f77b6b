# Installation of the delivered libraries with CMake package files (namespace duvezed::) and
# pkg-config files. Every installed path is relative to the installed tree, so it can be moved.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(RT_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/duvezed)
set(RT_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/duvezed)

# The C interfaces: the speech decoder's and libduvezed's H.264 codec entries.
install(FILES ${PROJECT_SOURCE_DIR}/speexdecoder/ISpeexDecoder.h DESTINATION ${RT_INSTALL_INCLUDEDIR})
install(FILES
  ${PROJECT_SOURCE_DIR}/conference/H264Decode/IOrvoDecoder.h
  ${PROJECT_SOURCE_DIR}/conference/H264Decode/YuvToRgb.h
  ${PROJECT_SOURCE_DIR}/conference/H264Encode/IOrvoEncoder.h
  ${PROJECT_SOURCE_DIR}/util/h/RtBool.h
  DESTINATION ${RT_INSTALL_INCLUDEDIR})

set(RT_DELIVERED_TARGETS duvezed QvSpeexDecoder)
foreach(target ${RT_DELIVERED_TARGETS})
  target_include_directories(${target} INTERFACE $<INSTALL_INTERFACE:${RT_INSTALL_INCLUDEDIR}>)
endforeach()
# The outside libraries they link are looked for beside them first, as on the device.
set_target_properties(${RT_DELIVERED_TARGETS} QvVoeJni PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS ${RT_DELIVERED_TARGETS} EXPORT duvezedTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT duvezedTargets NAMESPACE duvezed:: DESTINATION ${RT_INSTALL_CMAKEDIR})
# The voice-engine JNI library is loaded by Java, never linked: installed without a CMake target, so
# that the package does not depend on the voice engine's own packaging.
install(TARGETS QvVoeJni LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
# This machine's stand-ins for the outside voice engine and multimedia tool install only when asked for
# (`cmake --install <dir> --component standins`): a device build supplies the real libraries.
install(TARGETS QvVoeExWrapper QXNMMTool LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT standins
  EXCLUDE_FROM_ALL)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/duvezedConfig.cmake.in
  ${PROJECT_BINARY_DIR}/duvezedConfig.cmake INSTALL_DESTINATION ${RT_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/duvezedConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/duvezedConfig.cmake ${PROJECT_BINARY_DIR}/duvezedConfigVersion.cmake
  DESTINATION ${RT_INSTALL_CMAKEDIR})

# pkg-config: the prefix is found from the .pc file's own place.
file(RELATIVE_PATH RT_PC_TO_PREFIX ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig
  ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" RT_PC_TO_PREFIX "${RT_PC_TO_PREFIX}")
foreach(pc libduvezed libQvSpeexDecoder libQvVoeJni)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
