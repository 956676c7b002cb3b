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
        # Programs load and unload these libraries per request; this entry
        # point keeps the static runtime from leaking a thread-local-storage
        # slot and memory each time (platform/src/LibraryUnload_windows.cpp).
        target_link_libraries(${target} PRIVATE corvid_library_unload)
        target_link_options(${target} PRIVATE -Wl,--entry=_CorvidLibraryEntry@12)
    endif()
endfunction()

# The names a stand-in library exports: its contract and nothing else (glob
# patterns such as TSKG_*). The reader and runtime pieces each library links
# stay its own, so one library never runs another's copy of them. A test
# checks the library's table of exports.
function(corvid_standin_exports target)
    if(NOT WIN32)
        # Windows exports only what is marked for export already.
        list(JOIN ARGN "; " globals)
        set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.exports)
        file(WRITE ${script} "{\n  global: ${globals};\n  local: *;\n};\n")
        target_link_options(${target} PRIVATE -Wl,--version-script=${script})
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
    endif()
    if(WIN32)
        set(lister ${CMAKE_OBJDUMP})
    else()
        set(lister ${CMAKE_NM})
    endif()
    list(JOIN ARGN "," patterns)
    add_test(NAME sim.exports.${target}
        COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:${target}> -DLISTER=${lister}
                -DWINDOWS=${WIN32} -DPATTERNS=${patterns}
                -P ${PROJECT_SOURCE_DIR}/cmake/CheckExports.cmake)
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
