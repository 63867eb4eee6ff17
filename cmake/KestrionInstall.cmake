# The install tree (bin/, share/kestrion/resources, the desktop entry and icon, the Python package)
# and the Debian package CPack builds from it.
include(GNUInstallDirs)
# Packaging takes the build as it is (./test builds everything first); it never starts a build.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# The resources where the application looks for them beside an installed executable
# (../share/kestrion/resources); the build tree keeps using the source tree's folder.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kestrion/resources
  PATTERN "*.py" EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/kestrion.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/icone-Kestrion.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps RENAME kestrion.png)

set(CPACK_PACKAGE_NAME kestrion)
set(CPACK_PACKAGE_VENDOR "Kestrion")
set(CPACK_PACKAGE_CONTACT "Kestrion developers <kestrion@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Signal analysis desktop application, with the Travine data I/O tool and Python module")
set(CPACK_PACKAGE_DESCRIPTION
  "Kestrion plots and analyses signals read from raw sample files, CSV, HDF5, MATLAB and Parquet files.
The package holds the application, the travine command-line tool and the travine Python module.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://localhost/kestrion")
# The shared libraries the executables and the module link (Qt, HDF5, matio, FFTW, the codecs)
# are found by dpkg-shlibdeps; what is loaded at run time is named here: the QML modules of the
# export dialog, and numpy for the Python module.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(kestrion_runtime_depends
  "qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-templates, qml6-module-qtquick-window, qml6-module-qtqml-workerscript")
if(KESTRION_BUILD_PYTHON)
  # The module is built for one Python version (its file name carries the ABI tag).
  math(EXPR kestrion_python_next "${Python_VERSION_MINOR} + 1")
  string(PREPEND kestrion_runtime_depends
    "python3 (>= ${Python_VERSION_MAJOR}.${Python_VERSION_MINOR}), python3 (<< ${Python_VERSION_MAJOR}.${kestrion_python_next}), python3-numpy, ")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${kestrion_runtime_depends}")
include(CPack)
