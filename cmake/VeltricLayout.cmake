# The installed layout, shared by the configure step and the install-time script.

# The resource root below the installation prefix.
set(VELTRIC_INSTALL_ROOT lib/veltric)

# Where the generated reference SoundFont lives for an installation prefix: the state folder
# of the GNU layout, which GNUInstallDirs maps to /var for the prefix /usr.
function(veltric_reference_folder out prefix)
    if(prefix STREQUAL "/usr")
        set(${out} /var/lib/veltric PARENT_SCOPE)
    else()
        set(${out} ${prefix}/var/lib/veltric PARENT_SCOPE)
    endif()
endfunction()
