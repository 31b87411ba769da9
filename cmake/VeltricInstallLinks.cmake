# Runs at install time, when the prefix is final (cpack and `cmake --install --prefix` change
# it): the links of the installed layout and, for an install onto this machine, the reference
# SoundFont. Expects VELTRIC_FLUIDSYNTH_LIBRARY (the system library the build found).
include(${CMAKE_CURRENT_LIST_DIR}/VeltricLayout.cmake)

set(root ${CMAKE_INSTALL_PREFIX}/${VELTRIC_INSTALL_ROOT})
veltric_reference_folder(reference_folder ${CMAKE_INSTALL_PREFIX})
set(reference ${reference_folder}/reference.sf2)

function(veltric_install_link target link)
    set(path "$ENV{DESTDIR}${link}")
    message(STATUS "Installing: ${path} -> ${target}")
    get_filename_component(folder ${path} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(REMOVE ${path})
    file(CREATE_LINK ${target} ${path} SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES ${path})
    set(CMAKE_INSTALL_MANIFEST_FILES ${CMAKE_INSTALL_MANIFEST_FILES} PARENT_SCOPE)
endfunction()

veltric_install_link(../${VELTRIC_INSTALL_ROOT}/veltric ${CMAKE_INSTALL_PREFIX}/bin/veltric)
# The system library's folder (its multiarch triplet) is the one the configure step found for
# this build's architecture. Below the same prefix (the package's /usr) the link is relative,
# as Debian wants links within one top-level folder; another prefix links to it by its path.
set(fluidsynth_link ${root}/runtime/fluidsynth/libfluidsynth.so.3)
set(fluidsynth_target ${VELTRIC_FLUIDSYNTH_LIBRARY})
string(FIND "${VELTRIC_FLUIDSYNTH_LIBRARY}" "${CMAKE_INSTALL_PREFIX}/" at)
if(at EQUAL 0)
    get_filename_component(fluidsynth_link_folder ${fluidsynth_link} DIRECTORY)
    file(RELATIVE_PATH fluidsynth_target ${fluidsynth_link_folder} ${VELTRIC_FLUIDSYNTH_LIBRARY})
endif()
veltric_install_link(${fluidsynth_target} ${fluidsynth_link})
veltric_install_link(${reference} ${root}/runtime/reference.sf2)
# The images are the same on every machine, so they live below share/ (Debian's rule for
# what does not depend on the architecture); the root finds them where it always did. A link
# per file, not for the folder: dpkg never turns an installed folder into a link.
set(icon branding/Orvalis_icon.png)
get_filename_component(icon_folder ${root}/assets/${icon} DIRECTORY)
file(RELATIVE_PATH icon_target ${icon_folder} ${CMAKE_INSTALL_PREFIX}/${VELTRIC_SHARED_ASSETS}/${icon})
veltric_install_link(${icon_target} ${root}/assets/${icon})

if("$ENV{DESTDIR}" STREQUAL "")
    # Does nothing when the same generator already made it at this size.
    execute_process(COMMAND ${root}/make_soundfont --ensure --output ${reference}
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "Could not generate the reference SoundFont ${reference}")
    endif()
endif()
