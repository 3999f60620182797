# What the game needs to run, its install layout and its Debian package.
#
# `zendrak-game` builds the programs, the data and the tools that generate
# the data, and nothing else: no test, fuzz target or benchmark (play.sh
# builds only this target).
#
# `cmake --install build --prefix P` lays the game out as Linux packages do:
#   P/bin/{zendrak,zendrak-server,zendrak-sim,zendrak-demo}
#   P/lib/games/zendrak/  the game's own shared libraries (found through the
#                       programs' RUNPATH $ORIGIN/../lib/games/zendrak)
#   P/share/zendrak/    the data root (the game looks for ../share/zendrak
#                       beside its binary before the build's data)
#   P/share/applications/zendrak.desktop, P/share/icons/hicolor/*/apps/
#   P/share/man/man6/zendrak.6, P/share/doc/zendrak/ (the server's unit)
include(GNUInstallDirs)
# Installing and packaging need only what zendrak-game builds, not the tests.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(zendrak_programs zendrak zendrak-server)
foreach(program zendrak-sim zendrak-demo)
  if(TARGET ${program})
    list(APPEND zendrak_programs ${program})
  endif()
endforeach()
set(zendrak_libraries Utils UtilsSDL Input InputSDL Sound SoundOpenAL Vexo GameSim Game)
set(zendrak_data_targets ZendrakScripts)
foreach(data ZendrakFont ZendrakMusic ZendrakContent ZendrakArt ZendrakProps ZendrakSounds)
  if(TARGET ${data})
    list(APPEND zendrak_data_targets ${data})
  endif()
endforeach()

# A game's private files live in lib/games/<game> (outside the linker's
# search path, so the package needs no ldconfig run when it comes or goes).
set(zendrak_private_lib_dir ${CMAKE_INSTALL_LIBDIR}/games/zendrak)
# The programs find the libraries in lib/games/zendrak; the libraries
# find each other in their own directory.
set_target_properties(${zendrak_programs} PROPERTIES INSTALL_RPATH "$ORIGIN/../${zendrak_private_lib_dir}")
set_target_properties(${zendrak_libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")

# The icons (the window icon's design) and the manual page (from the usage
# text) are made by the build.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(zendrak_icon_sizes 32 48 64 128 256)
set(zendrak_icon_dir ${CMAKE_BINARY_DIR}/share/icons)
set(zendrak_icons)
foreach(size ${zendrak_icon_sizes})
  list(APPEND zendrak_icons ${zendrak_icon_dir}/${size}x${size}/zendrak.png)
endforeach()
add_custom_command(OUTPUT ${zendrak_icons}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/packaging/make-icons.py ${zendrak_icon_dir} ${zendrak_icon_sizes}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/make-icons.py
  COMMENT "Drawing the desktop icons"
  VERBATIM)
set(zendrak_manpage ${CMAKE_BINARY_DIR}/share/man/zendrak.6)
add_custom_command(OUTPUT ${zendrak_manpage}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/packaging/make-manpage.py
          ${PROJECT_SOURCE_DIR}/src/Launcher/LauncherOptions.cpp ${PROJECT_VERSION} ${zendrak_manpage}
  DEPENDS ${PROJECT_SOURCE_DIR}/src/Launcher/LauncherOptions.cpp ${PROJECT_SOURCE_DIR}/packaging/make-manpage.py
  COMMENT "Writing the manual page zendrak.6 from the usage text"
  VERBATIM)
add_custom_target(ZendrakDesktopFiles ALL DEPENDS ${zendrak_icons} ${zendrak_manpage})

add_custom_target(zendrak-game)
add_dependencies(zendrak-game ${zendrak_programs} ${zendrak_data_targets} ZendrakDesktopFiles)

install(TARGETS ${zendrak_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ${zendrak_libraries} LIBRARY DESTINATION ${zendrak_private_lib_dir} NAMELINK_SKIP)
install(DIRECTORY ${CMAKE_BINARY_DIR}/data/ DESTINATION ${CMAKE_INSTALL_DATADIR}/zendrak
        PATTERN README.md EXCLUDE)
install(FILES packaging/zendrak.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size ${zendrak_icon_sizes})
  install(FILES ${zendrak_icon_dir}/${size}x${size}/zendrak.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${zendrak_manpage} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES packaging/zendrak-server.service README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zendrak)

# cpack -G DEB (in the build directory): a package whose dependencies are
# found by dpkg-shlibdeps from the installed programs and libraries, plus the
# GL library the renderer opens at run time.
set(CPACK_PACKAGE_NAME zendrak)
set(CPACK_PACKAGE_VENDOR "Zendrak developers")
set(CPACK_PACKAGE_CONTACT "Zendrak developers <zendrak@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "3D space combat game")
set(CPACK_PACKAGE_DESCRIPTION "Zendrak is a 3D space-combat game with single-player levels,\nnetwork matches, bots and a dedicated server.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1, libglu1-mesa, libgl1-mesa-dri")
include(CPack)
