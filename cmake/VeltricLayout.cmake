# The installed layout, shared by the configure step and the install-time script.

# The resource root below the installation prefix.
set(VELTRIC_INSTALL_ROOT lib/veltric)
# The root's assets/ below the prefix: the same on every architecture.
set(VELTRIC_SHARED_ASSETS share/veltric/assets)

# Where the generated reference SoundFont lives for an installation prefix: it can always be
# made again, so it is cached data (FHS /var/cache, which GNUInstallDirs' state folder maps to
# /var for the prefix /usr).
function(veltric_reference_folder out prefix)
    if(prefix STREQUAL "/usr")
        set(${out} /var/cache/veltric PARENT_SCOPE)
    else()
        set(${out} ${prefix}/var/cache/veltric PARENT_SCOPE)
    endif()
endfunction()
