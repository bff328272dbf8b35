# The Windows program as a folder that runs anywhere, and its .zip: kelvane.exe and
# kelvane-scan.exe with the Qt libraries, plug-ins and translation they load and the mingw
# runtime beside them (the layout windeployqt makes). `cmake --install` fills the folder;
# `cpack -G ZIP` (or the target windows_zip) makes build-folder/kelvane-VERSION-windows-x86_64.zip.
# Set CMAKE_INSTALL_BINDIR to "." so that the programs land at the top of the folder.

# Qt's libraries and plug-ins, taken from Qt's own imported targets.
set(kelvane_qt_libraries Qt6::Core Qt6::Gui Qt6::Widgets)
if(TARGET Qt6::Svg)
  list(APPEND kelvane_qt_libraries Qt6::Svg)
endif()
foreach(library IN LISTS kelvane_qt_libraries)
  install(FILES $<TARGET_FILE:${library}> DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin>
  DESTINATION ${CMAKE_INSTALL_BINDIR}/platforms)
if(TARGET Qt6::QWindowsVistaStylePlugin)
  install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin>
    DESTINATION ${CMAKE_INSTALL_BINDIR}/styles)
endif()

# The C++ runtime and the thread library Qt's libraries were linked against.
set(kelvane_mingw_runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
foreach(dll IN LISTS kelvane_mingw_runtime)
  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE found
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
    message(FATAL_ERROR "The mingw runtime library ${dll} was not found (${found})")
  endif()
  install(FILES ${found} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

# Qt's Japanese texts (its own buttons and boxes). A .qm file is the same on every system, so
# the one of the building machine's Qt serves; qt.conf makes the folder Qt's prefix, where Qt
# looks for translations/.
find_file(KELVANE_QTBASE_JA qtbase_ja.qm
  PATHS /usr/share/qt6/translations
  NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
if(KELVANE_QTBASE_JA)
  install(FILES ${KELVANE_QTBASE_JA} DESTINATION ${CMAKE_INSTALL_BINDIR}/translations)
else()
  message(WARNING "qtbase_ja.qm not found: Qt's own buttons stay in English")
endif()
file(WRITE ${CMAKE_BINARY_DIR}/qt.conf "[Paths]\nPrefix = .\n")
install(FILES ${CMAKE_BINARY_DIR}/qt.conf DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_BINDIR})

set(CPACK_PACKAGE_NAME kelvane)
set(CPACK_PACKAGE_VENDOR "KELVANE")
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME kelvane-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
add_custom_target(windows_zip
  COMMAND ${CMAKE_CPACK_COMMAND} -G ZIP --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  DEPENDS kelvane kelvane-scan
  COMMENT "Packing the Windows programs into ${CPACK_PACKAGE_FILE_NAME}.zip"
  VERBATIM)

# The window program starts without a console window beside it.
set_target_properties(kelvane PROPERTIES WIN32_EXECUTABLE ON)
