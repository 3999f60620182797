include_guard(GLOBAL)
include(GoogleTest)

# Environment every test runs in: no blocking message boxes, no real audio
# device, Mesa's software renderer.
set(ZENDRAK_TEST_ENV
    "ZENDRAK_NONINTERACTIVE=1"
    "SDL_AUDIODRIVER=dummy"
    "ALSOFT_DRIVERS=null"
    "LIBGL_ALWAYS_SOFTWARE=1")

# The owner of the tests' shared precompiled header: an executable, so that
# it is compiled with the same flags (-fPIE) as the tests that reuse it.
function(zendrak_test_pch)
  if(TARGET ZendrakTestPch)
    return()
  endif()
  set(source ${CMAKE_BINARY_DIR}/ZendrakTestPch.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "int main() { return 0; }\n")
  add_executable(ZendrakTestPch ${source})
  target_link_libraries(ZendrakTestPch PRIVATE GTest::gtest GTest::gmock Threads::Threads)
  target_precompile_headers(ZendrakTestPch PRIVATE <gtest/gtest.h>)
  target_compile_definitions(ZendrakTestPch PRIVATE _REENTRANT)
endfunction()

# zendrak_test(NAME SOURCES <files...> LIBS <targets...> [LABELS <labels...>])
# One GoogleTest executable; each TEST becomes its own ctest entry.
function(zendrak_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # Every test file includes GoogleTest; parsing it once instead of once per
  # file halves the tests' build time. One header is shared by all test
  # executables: a copy each (~100 MB with debug information) would cost
  # gigabytes of disk per build.
  zendrak_test_pch()
  target_precompile_headers(${name} REUSE_FROM ZendrakTestPch)
  # SDL's flags define _REENTRANT; a header precompiled without it is refused
  # by the tests that link SDL, so every test and the owner define it.
  target_compile_definitions(${name} PRIVATE _REENTRANT)
  # Discovered tests cannot carry a list-valued ENVIRONMENT property (the
  # generated script splits it), so each test starts through `cmake -E env`.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;${ZENDRAK_TEST_ENV}")
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 300)
endfunction()

# zendrak_fuzz(NAME SOURCES <files...> LIBS <targets...>)
# With ZENDRAK_FUZZ a libFuzzer binary; otherwise a regression runner that
# feeds the seed corpus tests/fuzz/corpus/NAME through the same entry point.
function(zendrak_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  if(ZENDRAK_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY ZENDRAK_FUZZ_TARGETS ${name})
  else()
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/fuzz/FuzzMain.cpp)
    set(corpus ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${name})
    add_test(NAME ${name}.corpus COMMAND ${name} ${corpus})
    set_tests_properties(${name}.corpus PROPERTIES LABELS "fuzz" ENVIRONMENT "${ZENDRAK_TEST_ENV}" TIMEOUT 300)
  endif()
endfunction()

# zendrak_test_folder(PREFIX LIBS <targets...> [SOURCES <shared files...>])
# Globs the *Test.cpp files of the current folder into test executables:
# *GLTest.cpp need a display (label gl), *NetTest.cpp use loopback sockets
# (label net), the rest are plain unit tests. The folder's *Helpers.cpp and
# the SOURCES (fixtures shared with other folders) go into each of them.
function(zendrak_test_folder prefix)
  cmake_parse_arguments(ARG "" "" "LIBS;SOURCES" ${ARGN})
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  file(GLOB gl CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*GLTest.cpp)
  file(GLOB net CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*NetTest.cpp)
  set(unit ${all})
  if(gl OR net)
    list(REMOVE_ITEM unit ${gl} ${net})
  endif()
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Helpers.cpp)
  list(APPEND helpers ${ARG_SOURCES})
  if(unit)
    zendrak_test(${prefix}Tests SOURCES ${unit} ${helpers} LIBS ${ARG_LIBS})
  endif()
  if(gl)
    zendrak_test(${prefix}GLTests SOURCES ${gl} ${helpers} LIBS ${ARG_LIBS} LABELS gl)
  endif()
  if(net)
    zendrak_test(${prefix}NetTests SOURCES ${net} ${helpers} LIBS ${ARG_LIBS} LABELS net)
  endif()
endfunction()
