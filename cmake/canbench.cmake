# Build settings and helpers shared by every target of the tree.

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    add_compile_options(-Wall -Wextra)
elseif(MSVC)
    add_compile_options(/W4 /utf-8)
endif()

if(CANBENCH_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT CANBENCH_SANITIZE STREQUAL "")
        message(FATAL_ERROR "CANBENCH_FUZZ needs clang and no CANBENCH_SANITIZE")
    endif()
    # Every library is instrumented for coverage; only the fuzz programs link libFuzzer.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

if(CANBENCH_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(CANBENCH_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT CANBENCH_SANITIZE STREQUAL "")
    message(FATAL_ERROR "CANBENCH_SANITIZE must be empty, address or thread")
endif()

# canbench_public_headers(TARGET HEADER...)
# Makes the named headers of TARGET, and only those, includable by TARGET and whatever links
# it, under their path from the source root ("canbench/frames/canrecords.h"). Each gets a
# one-line forwarding header in the build tree's include/TARGET folder, which becomes the
# target's include path: a library cannot include a header of one that it does not link, so
# an include that runs up the layers fails to build.
function(canbench_public_headers target)
    set(root "${PROJECT_BINARY_DIR}/include/${target}")
    file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
    foreach(header IN LISTS ARGN)
        file(CONFIGURE OUTPUT "${root}/${folder}/${header}"
             CONTENT "#include \"${CMAKE_CURRENT_SOURCE_DIR}/${header}\"\n")
    endforeach()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE "${root}")
    else()
        target_include_directories(${target} PUBLIC "${root}")
    endif()
endfunction()

# Sources that exist only on Windows: compiled there, syntax-checked with MinGW-w64 elsewhere.
function(canbench_windows_sources target)
    if(WIN32)
        target_sources(${target} PRIVATE ${ARGN})
    else()
        foreach(source IN LISTS ARGN)
            set_property(GLOBAL APPEND PROPERTY CANBENCH_WINDOWS_SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/${source}")
        endforeach()
    endif()
endfunction()

function(canbench_add_windows_syntax_check)
    get_property(sources GLOBAL PROPERTY CANBENCH_WINDOWS_SOURCES)
    find_program(MINGW_CXX x86_64-w64-mingw32-g++)
    if(NOT MINGW_CXX)
        add_custom_target(windows-syntax-check
            COMMAND ${CMAKE_COMMAND} -E echo "x86_64-w64-mingw32-g++ not found (package g++-mingw-w64-x86-64)"
            COMMAND ${CMAKE_COMMAND} -E false)
        return()
    endif()
    file(GLOB roots LIST_DIRECTORIES true "${PROJECT_BINARY_DIR}/include/*")
    list(TRANSFORM roots PREPEND "-I")
    set(commands "")
    foreach(source IN LISTS sources)
        list(APPEND commands COMMAND ${CMAKE_COMMAND} -E echo "windows syntax check: ${source}"
             COMMAND ${MINGW_CXX} -std=c++17 -fsyntax-only -Wall -Wextra -Werror
                     -D_WIN32_WINNT=0x0A00 ${roots} -I${PROJECT_SOURCE_DIR}/tvusbcan/include ${source})
    endforeach()
    add_custom_target(windows-syntax-check ${commands} VERBATIM)
endfunction()

# Real-world DBC files read by the loading tests, the DBC benchmarks and the DBC fuzz seeds.
set(CANBENCH_DBC_CORPUS_DIR "${PROJECT_SOURCE_DIR}/tests/data/dbc-corpus")

# canbench_add_test(NAME SOURCES... [LIBS ...] [LABELS ...] [DATA folder])
# One Qt Test executable, registered with CTest, run offscreen. Its fixtures are read from
# the folder "data" beside it, or from DATA (relative to the test's folder).
function(canbench_add_test name)
    cmake_parse_arguments(T "" "DATA" "SOURCES;LIBS;LABELS" ${ARGN})
    if(NOT T_DATA)
        set(T_DATA data)
    endif()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
    target_compile_definitions(${name} PRIVATE
        CANBENCH_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/${T_DATA}"
        CANBENCH_DBC_CORPUS="${CANBENCH_DBC_CORPUS_DIR}")
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
    if(T_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
    endif()
endfunction()
