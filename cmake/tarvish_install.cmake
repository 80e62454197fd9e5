# What `cmake --install` lays out, in two components:
# - "game" (Linux): the game as a desktop program, its folder with the
#   pictures and the rules file in lib/tarvish-solitaire/, a launcher on the
#   PATH, the menu entry, the AppStream metainfo, the icon in the hicolor
#   theme and the man page; the Debian package that CPack makes
#   (scripts/package) holds this component alone.
# - "layer" (both systems): the platform layer and base library as a static
#   library with its headers and the CMake package TarvishLayer.
include(GNUInstallDirs)

if(NOT WIN32)
    set(TARVISH_INSTALL_PROGRAM_DIR lib/tarvish-solitaire)
    install(TARGETS tarvish_solitaire RUNTIME DESTINATION ${TARVISH_INSTALL_PROGRAM_DIR} COMPONENT game)
    foreach(file IN LISTS TARVISH_ASSET_FILES ITEMS configs/tarvish_spider.txt)
        get_filename_component(folder ${file} DIRECTORY)
        install(FILES ${TARVISH_BIN_DIR}/${file} DESTINATION ${TARVISH_INSTALL_PROGRAM_DIR}/${folder} COMPONENT game)
    endforeach()
    # The launcher is a link: the game finds its folder from its own file's path.
    set(launcher ${CMAKE_BINARY_DIR}/install/tarvish-solitaire)
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install)
    file(CREATE_LINK ../${TARVISH_INSTALL_PROGRAM_DIR}/tarvish_solitaire ${launcher} SYMBOLIC)
    install(FILES ${launcher} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT game)

    install(FILES packaging/linux/org.tarvish.Solitaire.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
            COMPONENT game)
    configure_file(packaging/linux/org.tarvish.Solitaire.metainfo.xml
                   ${CMAKE_BINARY_DIR}/install/org.tarvish.Solitaire.metainfo.xml @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/install/org.tarvish.Solitaire.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT game)
    install(DIRECTORY ${TARVISH_DESKTOP_ICON_DIR}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons
            COMPONENT game FILES_MATCHING PATTERN "*.png")
    # Debian keeps manual pages compressed, without a time stamp in the gzip header.
    configure_file(packaging/linux/tarvish-solitaire.6 ${CMAKE_BINARY_DIR}/install/tarvish-solitaire.6 @ONLY)
    set(manual ${CMAKE_BINARY_DIR}/install/tarvish-solitaire.6.gz)
    add_custom_command(OUTPUT ${manual}
        COMMAND gzip -9nf -k ${CMAKE_BINARY_DIR}/install/tarvish-solitaire.6
        DEPENDS ${CMAKE_BINARY_DIR}/install/tarvish-solitaire.6
        COMMENT "Compressing the man page")
    add_custom_target(tarvish_manual ALL DEPENDS ${manual})
    install(FILES ${manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT game)

    set(CPACK_PACKAGE_NAME tarvish-solitaire)
    set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "solitaire card game of the Spider family")
    # The long description under the summary line.
    set(CPACK_COMPONENT_GAME_DESCRIPTION "Every card is dealt face up into columns, some of which start empty. Runs
of falling ranks move onto a card one rank higher or into an empty column,
and a King-to-Ace run of one suit leaves the board; clear it to win. Undo,
redo, deal codes, statistics and a rules file for the deck and the columns.")
    set(CPACK_GENERATOR DEB)
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    set(CPACK_STRIP_FILES ON)
    set(CPACK_DEB_COMPONENT_INSTALL ON)
    set(CPACK_COMPONENTS_ALL game)
    set(CPACK_DEBIAN_GAME_PACKAGE_NAME tarvish-solitaire)
    set(CPACK_DEBIAN_GAME_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION games)
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tarvish Solitaire developers <maintainers@tarvish.invalid>")
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    include(CPack)
endif()

# --- the layer as a library ------------------------------------------------------
# Headers under include/tarvish/, so that a program includes "os/os.h" as the
# game does; what only the backends share (os_shared.h, os_back_buffer.h and
# the backend folders' headers) stays inside.
file(GLOB layer_headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/base/*.h ${CMAKE_SOURCE_DIR}/os/*.h)
list(FILTER layer_headers EXCLUDE REGEX "/os/(os_shared|os_back_buffer)\\.h$")
foreach(header IN LISTS layer_headers)
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${header})
    get_filename_component(folder ${relative} DIRECTORY)
    install(FILES ${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tarvish/${folder} COMPONENT layer)
endforeach()
target_include_directories(tarvish_layer INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/tarvish>)
install(TARGETS tarvish_layer EXPORT TarvishLayerTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT layer)
set(layer_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/TarvishLayer)
install(EXPORT TarvishLayerTargets NAMESPACE Tarvish:: DESTINATION ${layer_package_dir} COMPONENT layer)
include(CMakePackageConfigHelpers)
configure_package_config_file(cmake/TarvishLayerConfig.cmake.in ${CMAKE_BINARY_DIR}/install/TarvishLayerConfig.cmake
                              INSTALL_DESTINATION ${layer_package_dir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/install/TarvishLayerConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/install/TarvishLayerConfig.cmake
              ${CMAKE_BINARY_DIR}/install/TarvishLayerConfigVersion.cmake
        DESTINATION ${layer_package_dir} COMPONENT layer)
