# What a cross-build takes from the build machine. Only header-only and source packages can
# be used: the machine's compiled libraries are built for Linux.

# nlohmann-json is header-only. Its package configuration would put the build machine's
# /usr/include on the include path, whose C library headers would shadow the cross
# compiler's; a folder holding nothing but the nlohmann headers is used instead.
find_path(VELTRIC_NLOHMANN_INCLUDE nlohmann/json.hpp PATHS /usr/include /usr/local/include
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(VELTRIC_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${VELTRIC_HOST_HEADERS})
if(NOT EXISTS ${VELTRIC_HOST_HEADERS}/nlohmann)
    file(CREATE_LINK ${VELTRIC_NLOHMANN_INCLUDE}/nlohmann ${VELTRIC_HOST_HEADERS}/nlohmann
         SYMBOLIC)
endif()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${VELTRIC_HOST_HEADERS})

# GoogleTest built from Debian's sources (package googletest) with the cross compiler.
macro(veltric_cross_googletest)
    set(VELTRIC_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
    if(NOT EXISTS ${VELTRIC_GOOGLETEST_SOURCE}/CMakeLists.txt)
        message(FATAL_ERROR "GoogleTest sources not found in ${VELTRIC_GOOGLETEST_SOURCE}: "
                            "install the googletest package")
    endif()
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${VELTRIC_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    # Its own code is not held to this project's warning policy.
    set_target_properties(gtest gtest_main PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
    # It names its targets GTest::gtest and GTest::gtest_main itself, as find_package does.
endmacro()
