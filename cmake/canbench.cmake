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
    set(commands "")
    foreach(source IN LISTS sources)
        list(APPEND commands COMMAND ${CMAKE_COMMAND} -E echo "windows syntax check: ${source}"
             COMMAND ${MINGW_CXX} -std=c++17 -fsyntax-only -Wall -Wextra -Werror
                     -D_WIN32_WINNT=0x0A00 -I${PROJECT_SOURCE_DIR} ${source})
    endforeach()
    add_custom_target(windows-syntax-check ${commands} VERBATIM)
endfunction()

# Real-world DBC files read by the loading tests, the DBC benchmarks and the DBC fuzz seeds.
set(CANBENCH_DBC_CORPUS_DIR "${PROJECT_SOURCE_DIR}/tests/data/dbc-corpus")

# canbench_add_test(NAME SOURCES... [LIBS ...] [LABELS ...])
# One Qt Test executable, registered with CTest, run offscreen.
function(canbench_add_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
    target_compile_definitions(${name} PRIVATE
        CANBENCH_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
        CANBENCH_DBC_CORPUS="${CANBENCH_DBC_CORPUS_DIR}")
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
    if(T_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
    endif()
endfunction()
