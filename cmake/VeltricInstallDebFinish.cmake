# Runs in cpack after the DEB generator made the package (CPACK_POST_BUILD_SCRIPTS) and makes
# it again with Debian's own dpkg-deb, so that it depends on this tree alone:
#   - Installed-Size counts each file as it is in the package: cpack's own sum follows links,
#     and runtime/reference.sf2 -> /var/cache/veltric/reference.sf2 would count the 512 MiB
#     SoundFont on a build machine that has the package installed;
#   - every file time is SOURCE_DATE_EPOCH, by default the release's date in CHANGELOG.md;
#     dpkg-deb takes the archive members' times from it too, writes root as every owner,
#     sorts the members and compresses without time stamps, here on one thread, so that the
#     build machine's processor count cannot matter;
#   - the binaries lose their .comment sections (the compiler's version), as dh_strip does.
# Expects CPACK_VELTRIC_EPOCH, CPACK_VELTRIC_DPKG_DEB and CPACK_VELTRIC_OBJCOPY: only CPACK_
# variables reach it through CPackConfig.cmake.

if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    set(epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
    set(epoch ${CPACK_VELTRIC_EPOCH})
endif()

function(veltric_run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status ERROR_VARIABLE error)
    if(NOT status EQUAL 0)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "${command} failed (${status}): ${error}")
    endif()
endfunction()

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    set(tree ${deb}.tree)
    file(REMOVE_RECURSE ${tree})
    veltric_run(${CPACK_VELTRIC_DPKG_DEB} --raw-extract ${deb} ${tree})

    file(GLOB_RECURSE paths LIST_DIRECTORIES true RELATIVE ${tree} ${tree}/*)
    list(SORT paths)
    set(kib 0)
    set(md5sums "")
    foreach(path IN LISTS paths)
        if(path MATCHES "^DEBIAN(/|$)")
            continue()
        endif()
        set(file ${tree}/${path})
        if(IS_SYMLINK ${file})
            # A link's own size, never its target's.
            file(READ_SYMLINK ${file} target)
            string(LENGTH "${target}" bytes)
        elseif(IS_DIRECTORY ${file})
            set(bytes 1024)
        else()
            file(READ ${file} magic LIMIT 4 HEX)
            if(magic STREQUAL "7f454c46")
                veltric_run(${CPACK_VELTRIC_OBJCOPY} --remove-section=.comment ${file})
            endif()
            file(SIZE ${file} bytes)
            file(MD5 ${file} sum)
            string(APPEND md5sums "${sum}  ${path}\n")
        endif()
        # In KiB, each file rounded up, as dpkg-gencontrol counts.
        math(EXPR kib "${kib} + (${bytes} + 1023) / 1024")
    endforeach()
    file(WRITE ${tree}/DEBIAN/md5sums "${md5sums}")

    file(READ ${tree}/DEBIAN/control control)
    string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${kib}\n" control
                         "${control}")
    file(WRITE ${tree}/DEBIAN/control "${control}")

    # The times last, after every change; -h: a link's own time.
    veltric_run(find ${tree} -exec touch -h -d @${epoch} {} +)
    file(REMOVE ${deb})
    veltric_run(${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${epoch} ${CPACK_VELTRIC_DPKG_DEB}
                --root-owner-group --threads-max=1 -Zxz -z9 --build ${tree} ${deb})
    file(REMOVE_RECURSE ${tree})
endforeach()
