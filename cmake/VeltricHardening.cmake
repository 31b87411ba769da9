# Debian's hardening flags (fortified functions, stack protector, full RELRO with immediate
# binding), taken from dpkg-buildflags so that they follow the distribution's defaults. The
# installed package is made from this same build tree, so every optimised native build gets
# them. dpkg-buildflags' -g, -O2 and -ffile-prefix-map are left out: the build type and the
# shared compiler cache decide those.
option(VELTRIC_HARDENING "Compile and link with the flags of dpkg-buildflags' hardening=+all"
       ON)
find_program(VELTRIC_DPKG_BUILDFLAGS dpkg-buildflags)
# _FORTIFY_SOURCE needs optimisation (glibc warns, an error here, at -O0); the sanitizer and
# fuzz builds bring their own instrumentation.
if(NOT VELTRIC_HARDENING OR NOT VELTRIC_DPKG_BUILDFLAGS OR CMAKE_CROSSCOMPILING OR WIN32
   OR VELTRIC_ASAN OR VELTRIC_TSAN OR VELTRIC_FUZZ OR CMAKE_BUILD_TYPE STREQUAL "Debug")
    return()
endif()

function(veltric_dpkg_buildflags out name)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${VELTRIC_DPKG_BUILDFLAGS} --get ${name}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "dpkg-buildflags --get ${name} failed (status ${status})")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^(-g|-O[0-9s]?|-ffile-prefix-map=.*)$")
    set(${out} ${flags} PARENT_SCOPE)
endfunction()

veltric_dpkg_buildflags(cppflags CPPFLAGS)
veltric_dpkg_buildflags(cxxflags CXXFLAGS)
veltric_dpkg_buildflags(ldflags LDFLAGS)
add_compile_options(${cppflags} ${cxxflags})
add_link_options(${ldflags})
