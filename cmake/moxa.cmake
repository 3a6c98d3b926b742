# Shared helpers for the project's targets.

# One precompiled header for every target (a separate one per target cost more than the code).
# It is built with the flags every target shares; GCC refuses a header whose flags differ, so
# -Winvalid-pch makes such a mismatch visible.
file(WRITE ${CMAKE_BINARY_DIR}/moxa_pch.cpp "// the precompiled header's own translation unit\n")
add_library(moxa_pch STATIC ${CMAKE_BINARY_DIR}/moxa_pch.cpp)
target_link_libraries(moxa_pch PUBLIC Qt6::Core QCoro6::Core Boost::json)
target_precompile_headers(moxa_pch PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch.h)
add_compile_options(-Winvalid-pch)

function(moxa_use_pch name)
    target_precompile_headers(${name} REUSE_FROM moxa_pch)
    # The file AUTOMOC adds is empty for most targets (their .moc files are included by the sources),
    # and loading the header (a few hundred MB in the sanitizer build) costs more than it saves for
    # the few that are not.
    get_target_property(binary_dir ${name} BINARY_DIR)
    set_source_files_properties(${binary_dir}/${name}_autogen/mocs_compilation.cpp TARGET_DIRECTORY ${name}
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# A static library from every .cpp/.h under the given folders.
function(moxa_static_library name)
    cmake_parse_arguments(ARG "" "" "DIRS;FILES;LIBS" ${ARGN})
    set(sources ${ARG_FILES})
    foreach(dir IN LISTS ARG_DIRS)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
        list(APPEND sources ${found})
    endforeach()
    # Only files whose own folder is win32/ (the checkout itself may sit under a folder of that name).
    list(FILTER sources EXCLUDE REGEX "/win32/[^/]+$")
    if(NOT sources)
        set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
        file(WRITE ${stub} "// ${name} has no sources yet\n")
        list(APPEND sources ${stub})
    endif()
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    moxa_use_pch(${name})
    moxa_autogen_tracks_sources(${name})
    # Unity batches: most of the build time is spent on the same templates in every file.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ${MOXA_UNITY} UNITY_BUILD_BATCH_SIZE 8)
endfunction()

# AUTOMOC does not notice a source file that a glob added after the first build (its step depends
# only on the files it saw last time). When a target's source list changes, drop its stamp so the
# step runs again.
function(moxa_autogen_tracks_sources name)
    get_target_property(srcs ${name} SOURCES)
    set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_sources.txt)
    set(old "")
    if(EXISTS ${list_file})
        file(READ ${list_file} old)
    endif()
    if(NOT old STREQUAL "${srcs}")
        file(WRITE ${list_file} "${srcs}")
        file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp)
    endif()
endfunction()
