# The installed layout and the Debian package.
#
#   <prefix>/lib/veltric/            the resource root: veltric, veltric_front.so (every mode
#                                    but the worker, opened by veltric), make_soundfont,
#                                    runtime/fluidsynth/libfluidsynth.so.3 (link to the
#                                    system's library), runtime/reference.sf2 (link to the
#                                    generated reference), assets/branding/ (links to
#                                    share/veltric/assets/branding/)
#   <prefix>/share/veltric/assets/branding/  the images, which are the same on every machine
#   <prefix>/bin/veltric             link to lib/veltric/veltric; the program finds its root
#                                    from its real path, so the link may be started from PATH
#   <state>/lib/veltric/reference.sf2  the 512 MiB reference, generated on the target machine
#                                    (<state> is /var for the prefix /usr, <prefix>/var else)
#   <prefix>/share/applications/veltric.desktop, share/icons/hicolor/NxN/apps/veltric.png
#   <prefix>/share/man/man1/veltric.1.gz, share/bash-completion/completions/veltric
#
# A plain `cmake --install` generates the reference; a staged install (DESTDIR, as packaging
# does) leaves that to the package's postinst, on the machine that runs the program.

include(${CMAKE_CURRENT_LIST_DIR}/VeltricLayout.cmake)
set(VELTRIC_PACKAGE_PREFIX /usr)

install(TARGETS veltric make_soundfont RUNTIME DESTINATION ${VELTRIC_INSTALL_ROOT})
install(TARGETS veltric_front LIBRARY DESTINATION ${VELTRIC_INSTALL_ROOT})
# The ICO is the Windows program's icon; here the window's icon comes from the icon theme.
install(FILES assets/branding/Orvalis_icon.png DESTINATION ${VELTRIC_SHARED_ASSETS}/branding)
install(FILES packaging/veltric.desktop DESTINATION share/applications)
install(DIRECTORY assets/branding/hicolor DESTINATION share/icons)

# The man page and the bash completion, made from the table of options (tools/make_option_docs).
install(FILES ${CMAKE_BINARY_DIR}/option-docs/veltric.1.gz DESTINATION share/man/man1)
install(FILES ${CMAKE_BINARY_DIR}/option-docs/veltric
        DESTINATION share/bash-completion/completions)

install(CODE "set(VELTRIC_FLUIDSYNTH_LIBRARY \"${VELTRIC_FLUIDSYNTH_LIBRARY}\")
    include(\"${CMAKE_CURRENT_LIST_DIR}/VeltricInstallLinks.cmake\")")

# The Debian package: veltric_0.1.3_amd64.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veltric)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Orvalis)
set(CPACK_PACKAGE_CONTACT "Orvalis Veltric developers <veltric@orvalis.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "performance check of a computer for Orvalis music software")
# Each line within 80 columns once dpkg indents it by one blank.
set(CPACK_PACKAGE_DESCRIPTION
    "Veltric plays a demanding synthetic workload through FluidSynth, offline and\n"
    "inside a real audio driver callback, and tells in plain words whether this\n"
    "computer can run the Orvalis music software, how many notes it handled and\n"
    "which audio buffer to use.\n"
    ".\n"
    "Installed-Size does not count the reference SoundFont: its 512 MiB of\n"
    "synthesised samples are generated at install time in /var/cache/veltric.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# The AppStream metainfo names the same.
set(VELTRIC_HOMEPAGE https://orvalis.app/veltric/)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VELTRIC_HOMEPAGE})
set(CPACK_PACKAGING_INSTALL_PREFIX ${VELTRIC_PACKAGE_PREFIX})
set(CPACK_INSTALL_PREFIX ${VELTRIC_PACKAGE_PREFIX})
# Staged with DESTDIR, so that the install code sees the package's own prefix.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
# dpkg-shlibdeps computes the linked libraries' packages. FluidSynth is opened at run time,
# which no tool sees; the window's "Segoe UI" falls back to Noto Sans (or DejaVu Sans) here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libfluidsynth3, fonts-noto-core | fonts-dejavu-core")
# A sound server for the check's output; jackd2 brings the audio group's realtime limits
# (/etc/security/limits.d/audio.conf) that the realtime hint suggests.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd2")
veltric_reference_folder(VELTRIC_PACKAGE_REFERENCE_FOLDER ${VELTRIC_PACKAGE_PREFIX})
set(VELTRIC_PACKAGE_ROOT ${VELTRIC_PACKAGE_PREFIX}/${VELTRIC_INSTALL_ROOT})
foreach(script postinst postrm)
    configure_file(packaging/${script}.in ${CMAKE_BINARY_DIR}/packaging/${script} @ONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                   GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    list(APPEND CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/packaging/${script})
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The package made again from this tree alone: its size, file times and binaries
# (VeltricInstallDebFinish.cmake). The times default to the release's date in CHANGELOG.md.
include(${CMAKE_CURRENT_LIST_DIR}/VeltricReleaseDate.cmake)
find_program(VELTRIC_DPKG_DEB dpkg-deb)
find_program(VELTRIC_OBJCOPY NAMES ${CMAKE_OBJCOPY} objcopy)
if(VELTRIC_DPKG_DEB AND VELTRIC_OBJCOPY)
    set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/VeltricInstallDebFinish.cmake)
    # Only CPACK_ variables reach the script.
    set(CPACK_VELTRIC_EPOCH ${VELTRIC_RELEASE_EPOCH})
    set(CPACK_VELTRIC_DPKG_DEB ${VELTRIC_DPKG_DEB})
    set(CPACK_VELTRIC_OBJCOPY ${VELTRIC_OBJCOPY})
else()
    message(STATUS "dpkg-deb or objcopy not found: the package is left as cpack makes it")
endif()

# Licence, changelog and AppStream metainfo, as Debian and software centres expect them:
#   <prefix>/share/doc/veltric/copyright       machine-readable (DEP-5), packaging/copyright
#   <prefix>/share/doc/veltric/changelog.gz    Debian's format, made from CHANGELOG.md
#   <prefix>/share/metainfo/app.orvalis.veltric.metainfo.xml   with the same release list
#   <prefix>/share/icons/hicolor/scalable/apps/veltric.svg     beside the PNG sizes
include(${CMAKE_CURRENT_LIST_DIR}/VeltricChangelog.cmake)
install(FILES packaging/copyright ${VELTRIC_DEBIAN_CHANGELOG} DESTINATION share/doc/veltric)
set(VELTRIC_METAINFO ${CMAKE_BINARY_DIR}/packaging/app.orvalis.veltric.metainfo.xml)
configure_file(packaging/veltric.metainfo.xml.in ${VELTRIC_METAINFO} @ONLY)
install(FILES ${VELTRIC_METAINFO} DESTINATION share/metainfo)

include(CPack)
