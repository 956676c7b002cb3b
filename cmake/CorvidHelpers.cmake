# Helpers shared by every folder's CMakeLists.

# A library that the programs load at run time or bind by import, named as the
# real one is on every platform ("Tesk1Library.dll" stays that name on Linux).
function(corvid_add_standin_library target file_stem)
    add_library(${target} SHARED ${ARGN})
    set_target_properties(${target} PROPERTIES
        PREFIX ""
        OUTPUT_NAME ${file_stem}
        SUFFIX ".dll"
        CXX_VISIBILITY_PRESET hidden
        RUNTIME_OUTPUT_DIRECTORY ${CORVID_BIN_DIR}
        LIBRARY_OUTPUT_DIRECTORY ${CORVID_BIN_DIR})
    if(WIN32)
        # No lib prefix on the import library either, and no @N decoration.
        set_target_properties(${target} PROPERTIES IMPORT_PREFIX "" IMPORT_SUFFIX ".lib")
        target_link_options(${target} PRIVATE -Wl,--kill-at)
    endif()
endfunction()

# Copies data files next to the programs.
function(corvid_install_data)
    foreach(file ${ARGN})
        get_filename_component(name ${file} NAME)
        configure_file(${file} ${CORVID_BIN_DIR}/${name} COPYONLY)
    endforeach()
endfunction()

# A GoogleTest program run by ctest (under Wine for the Windows build).
function(corvid_add_unit_test target)
    add_executable(${target} ${ARGN})
    target_link_libraries(${target} PRIVATE corvid_common corvid_test_support GTest::gtest_main GTest::gmock)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CORVID_TEST_BIN_DIR})
    add_test(NAME unit.${target} COMMAND ${target})
endfunction()

# A host test: a Python unittest module that drives the real programs through
# their standard input and output, the way the host application does.
function(corvid_add_host_test name script)
    if(WIN32)
        set(platform win32)
    else()
        set(platform native)
    endif()
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    add_test(NAME host.${name}
        COMMAND ${Python3_EXECUTABLE} -m unittest -v ${script}
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/host)
    set_tests_properties(host.${name} PROPERTIES
        ENVIRONMENT "CORVID_BIN_DIR=${CORVID_BIN_DIR};CORVID_PLATFORM=${platform};CORVID_BUILD_DIR=${CMAKE_BINARY_DIR};WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix;WINEDEBUG=-all;WINEARCH=win32"
        TIMEOUT 600)
endfunction()
