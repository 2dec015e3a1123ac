# Strict warnings for every target of ours; errors when VANTREL_WERROR is on.
function(vantrel_strict target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                             -Wno-sign-conversion)
    if(VANTREL_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# A GoogleTest executable registered with CTest, one CTest test per case.
# LABELS ui marks tests that drive windows; they run one at a time.
function(vantrel_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    vantrel_strict(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
    # The locale is pinned on the build machine; under Wine the programs take the prefix's,
    # which the test script sets up as a Chinese Windows's.
    set(props)
    if(NOT CMAKE_CROSSCOMPILING)
        list(APPEND props ENVIRONMENT "LC_ALL=C.UTF-8")
    endif()
    if(ARG_LABELS)
        list(APPEND props LABELS "${ARG_LABELS}")
    endif()
    if(CMAKE_CROSSCOMPILING)
        # Listed when the tests run, under the emulator and in its environment, not at build time.
        if(props)
            set(props PROPERTIES ${props})
        endif()
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST ${props})
    else()
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
    endif()
endfunction()
