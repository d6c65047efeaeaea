# Native build: the engine against the fake platform, the native tests, and the packer.
find_package(PkgConfig REQUIRED)
pkg_check_modules(MSPACK REQUIRED IMPORTED_TARGET libmspack)
find_package(ZLIB REQUIRED)
find_package(GTest REQUIRED)

option(KW_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
# KW_FUZZ (clang) builds everything under ASan and UBSan with libFuzzer's coverage
# hooks, and the libFuzzer targets of tests/fuzz: the native tests and the fuzz
# targets link the same sanitized libraries.
option(KW_FUZZ "Build everything (clang) under ASan, UBSan and libFuzzer's coverage, and the fuzz targets" OFF)
if(KW_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(KW_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Text, INI-number and profile-file rules shared by the engine and the packer, so that the
# packer reads a script the way the engine will.
set(SHARED_TEXT_SOURCES ${CMAKE_SOURCE_DIR}/src/base/text_util.cpp ${CMAKE_SOURCE_DIR}/src/platform/ini_document.cpp
                        ${CMAKE_SOURCE_DIR}/src/base/profile_text.cpp)
list(REMOVE_ITEM ENGINE_SOURCES ${SHARED_TEXT_SOURCES})
add_library(kwtext STATIC ${SHARED_TEXT_SOURCES})
target_include_directories(kwtext PUBLIC src)

file(GLOB_RECURSE FAKE_PLATFORM_SOURCES CONFIGURE_DEPENDS src/platform/fake/*.cpp)
file(GLOB UNINSTALL_SOURCES CONFIGURE_DEPENDS src/uninstall/*.cpp)
add_library(kwengine STATIC ${ENGINE_SOURCES} ${UNINSTALL_SOURCES} ${FAKE_PLATFORM_SOURCES})
target_include_directories(kwengine PUBLIC src)
target_link_libraries(kwengine PUBLIC kwtext PkgConfig::MSPACK)

# The packer: its cabinet and package writers are a library that the native
# tests use too, to build real setup files.
file(GLOB PACK_SOURCES CONFIGURE_DEPENDS tools/mksetup/*.cpp)
list(FILTER PACK_SOURCES EXCLUDE REGEX ".*/main\\.cpp$")
add_library(kwpack STATIC ${PACK_SOURCES} tools/mksetup/pack_version.c)
# The packer is optimised in every build: unoptimised, packing tens of
# megabytes (the benchmark, the tests' larger inputs) takes minutes in the
# LZX encoder and a good part of the MSZIP time goes to our own loops.
set_source_files_properties(${PACK_SOURCES} PROPERTIES COMPILE_OPTIONS -O2)
target_include_directories(kwpack PUBLIC src tools)
find_package(Threads REQUIRED)
target_link_libraries(kwpack PUBLIC kwtext ZLIB::ZLIB Threads::Threads)
if(EXISTS ${CMAKE_SOURCE_DIR}/tools/mksetup/main.cpp)
  add_executable(mksetup tools/mksetup/main.cpp)
  target_link_libraries(mksetup PRIVATE kwpack)
endif()

# The dry run: the engine against the fake platform, on a real setup file.
add_library(kwdryrun STATIC tools/dryrun/dry_run.cpp tools/dryrun/machine.cpp tools/dryrun/report.cpp)
target_include_directories(kwdryrun PUBLIC tools)
target_link_libraries(kwdryrun PUBLIC kwengine)
add_executable(kwsetup-dryrun tools/dryrun/main.cpp)
target_link_libraries(kwsetup-dryrun PRIVATE kwdryrun)

# The mutation run (a program, not a test: scripts/test runs it on the demo).
add_executable(mutation_run tests/mutation/mutation_run.cpp)
target_include_directories(mutation_run PRIVATE tests/fuzz)
target_link_libraries(mutation_run PRIVATE kwengine kwpack)

enable_testing()
file(GLOB_RECURSE NATIVE_TEST_SOURCES CONFIGURE_DEPENDS tests/native/*.cpp)
add_executable(native_tests ${NATIVE_TEST_SOURCES})
target_include_directories(native_tests PRIVATE tests/native)
target_link_libraries(native_tests PRIVATE kwengine kwpack kwdryrun GTest::gtest GTest::gtest_main)
target_compile_definitions(native_tests PRIVATE KW_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
# The test framework's headers are most of the compile time of every test
# file; they are parsed once.
target_precompile_headers(native_tests PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
include(GoogleTest)
# Listing the tests is quick; the limit only guards against a hang.
gtest_discover_tests(native_tests DISCOVERY_TIMEOUT 600)

# Fuzz targets: one program per tests/fuzz/fuzz_*.cpp (scripts/fuzz runs them).
if(KW_FUZZ)
  file(GLOB FUZZ_TARGET_SOURCES CONFIGURE_DEPENDS tests/fuzz/fuzz_*.cpp)
  foreach(fuzz_source ${FUZZ_TARGET_SOURCES})
    get_filename_component(fuzz_target ${fuzz_source} NAME_WE)
    add_executable(${fuzz_target} ${fuzz_source})
    target_include_directories(${fuzz_target} PRIVATE tests/fuzz)
    target_link_libraries(${fuzz_target} PRIVATE kwengine kwpack)
    target_link_options(${fuzz_target} PRIVATE -fsanitize=fuzzer)
  endforeach()
endif()
