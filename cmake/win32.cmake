# Windows build: setup.exe (the engine) and the small Windows helpers of the tests.
# The Windows services behind the platform interfaces, and the wizard window
# that src/main/ puts on top of them.
file(GLOB WIN32_PLATFORM_SOURCES CONFIGURE_DEPENDS src/platform/win32/*.cpp)
set(WIZARD_WINDOW_SOURCES src/main/wizard_window.cpp src/main/control_sync.cpp src/main/page_pictures.cpp)
enable_language(RC)

set(KW_WIN32_FLAGS -static -static-libgcc -static-libstdc++)

# The two shipped programs, setup.exe and KWUninstall.exe, are built for size:
# -Os, every function and object in a section of its own so that the linker
# drops what nothing uses. The file stage (extraction, comparing, copying) keeps
# -O2. What is shipped carries no symbols; they stay beside it in NAME.debug,
# found through the program's debug link.
set(KW_SIZE_FLAGS -Os -ffunction-sections -fdata-sections)
set(KW_SIZE_LINK_FLAGS -Wl,--gc-sections)
set_source_files_properties(src/engine/file_install.cpp src/engine/file_compare.cpp src/platform/win32/cabinets.cpp
                            src/platform/win32/files.cpp PROPERTIES COMPILE_OPTIONS -O2)
function(kw_ship_stripped target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> $<TARGET_FILE:${target}>.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=$<TARGET_FILE:${target}>.debug $<TARGET_FILE:${target}>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    VERBATIM)
endfunction()
add_executable(setup WIN32 src/main/winmain.cpp src/main/delayed_imports.cpp src/main/terminate_handler.cpp
  src/main/library_errors.cpp
  ${ENGINE_SOURCES} ${WIN32_PLATFORM_SOURCES} ${WIZARD_WINDOW_SOURCES}
  src/main/setup.rc)
target_include_directories(setup PRIVATE src)
target_compile_definitions(setup PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
target_compile_options(setup PRIVATE ${KW_SIZE_FLAGS})
target_link_options(setup PRIVATE ${KW_WIN32_FLAGS} ${KW_SIZE_LINK_FLAGS} -Wl,--dynamicbase -Wl,--nxcompat)
kw_ship_stripped(setup)
target_link_libraries(setup PRIVATE shlwapi ole32 oleaut32 uuid)

# user32 and gdi32 are bound when setup first calls them (delay-loaded, from
# the system folder: src/main/delayed_imports.cpp): their start connects to
# the window system and reads the font list, about 40 ms under Wine, which a
# silent run that draws nothing never needs to pay.
foreach(delayed user32 gdi32)
  execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=lib${delayed}.a
                  OUTPUT_VARIABLE import_lib OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(delay_lib ${CMAKE_BINARY_DIR}/delayed/lib${delayed}-delayed.a)
  add_custom_command(OUTPUT ${delay_lib}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/delayed
    COMMAND sh ${CMAKE_SOURCE_DIR}/scripts/delay-import-lib ${CMAKE_SYSTEM_PROCESSOR} ${CMAKE_NM} ${CMAKE_DLLTOOL}
            ${import_lib} ${delayed}.dll ${delay_lib}
    DEPENDS ${CMAKE_SOURCE_DIR}/scripts/delay-import-lib ${import_lib}
    VERBATIM)
  add_custom_target(${delayed}_delayed DEPENDS ${delay_lib})
  add_dependencies(setup ${delayed}_delayed)
  target_link_libraries(setup PRIVATE ${delay_lib})
endforeach()
set_target_properties(setup PROPERTIES OUTPUT_NAME setup SUFFIX .exe)

# Helpers built for Windows: the tests' in tests/win32, the benchmark's in
# bench/win32 (one .cpp each).
file(GLOB WIN32_TEST_TOOLS CONFIGURE_DEPENDS tests/win32/*.cpp bench/win32/*.cpp)
foreach(tool_source ${WIN32_TEST_TOOLS})
  get_filename_component(tool ${tool_source} NAME_WE)
  add_executable(${tool} ${tool_source})
  target_include_directories(${tool} PRIVATE src)
  target_compile_definitions(${tool} PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
  target_link_options(${tool} PRIVATE ${KW_WIN32_FLAGS})
  target_link_libraries(${tool} PRIVATE gdi32)
endforeach()

# The uninstaller (KWUninstall.exe), on the same platform layer and the floors
# below it (it has no form). Its own and the shared code come from a static
# library, so that only what it uses is linked.
file(GLOB UNINSTALL_SOURCES CONFIGURE_DEPENDS src/uninstall/*.cpp src/base/*.cpp src/platform/*.cpp src/script/records.cpp
                            src/script/uninstall_format.cpp)
add_library(kwuninstall_code STATIC ${UNINSTALL_SOURCES} ${WIN32_PLATFORM_SOURCES})
target_include_directories(kwuninstall_code PUBLIC src)
target_compile_definitions(kwuninstall_code PUBLIC WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
add_executable(kwuninstall WIN32 src/main/uninstall_winmain.cpp src/main/terminate_handler.cpp
  src/main/library_errors.cpp src/main/uninstall.rc)
set_target_properties(kwuninstall PROPERTIES OUTPUT_NAME KWUninstall SUFFIX .exe)
target_compile_options(kwuninstall_code PRIVATE ${KW_SIZE_FLAGS})
target_compile_options(kwuninstall PRIVATE ${KW_SIZE_FLAGS})
target_link_options(kwuninstall PRIVATE ${KW_WIN32_FLAGS} ${KW_SIZE_LINK_FLAGS} -Wl,--dynamicbase -Wl,--nxcompat)
kw_ship_stripped(kwuninstall)
target_link_libraries(kwuninstall PRIVATE kwuninstall_code comctl32 shlwapi ole32 oleaut32 uuid)

# The program of the sample product (examples/demo), packed as DemoNotes.exe.
add_executable(DemoNotes examples/sample-app/demo_notes.cpp)
target_link_options(DemoNotes PRIVATE ${KW_WIN32_FLAGS})

# The sample product's COM server, packed as DemoServer.dll. Exported
# without stdcall decoration, as the registration entry points are looked up.
add_library(DemoServer SHARED examples/sample-app/demo_server.cpp)
set_target_properties(DemoServer PROPERTIES PREFIX "" OUTPUT_NAME DemoServer SUFFIX .dll)
target_compile_definitions(DemoServer PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
target_link_options(DemoServer PRIVATE ${KW_WIN32_FLAGS} -Wl,--kill-at)

# The sample product's type library, packed as DemoNotes.tlb; widl comes
# with Debian's mingw-w64-tools.
string(REGEX REPLACE "-gcc.*$" "" KW_MINGW_TRIPLE "${CMAKE_C_COMPILER}")
get_filename_component(KW_MINGW_TRIPLE "${KW_MINGW_TRIPLE}" NAME)
find_program(KW_WIDL NAMES ${KW_MINGW_TRIPLE}-widl widl REQUIRED)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(KW_WIDL_TARGET --win64)
else()
  set(KW_WIDL_TARGET --win32)
endif()
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/DemoNotes.tlb
  COMMAND ${KW_WIDL} ${KW_WIDL_TARGET} -t -o ${CMAKE_BINARY_DIR}/DemoNotes.tlb
          ${CMAKE_SOURCE_DIR}/examples/sample-app/demo_notes.idl
  DEPENDS ${CMAKE_SOURCE_DIR}/examples/sample-app/demo_notes.idl
  VERBATIM)
add_custom_target(DemoNotesTypes ALL DEPENDS ${CMAKE_BINARY_DIR}/DemoNotes.tlb)

# Checks of the Windows platform layer itself (files, cabinets, registry,
# profiles, dialogs, the window), run under Wine by the end-to-end tests.
# The platform layer and the floors below it come from the uninstaller's
# library (compiled once, as shipped); the form and the wizard window on top.
file(GLOB PLATFORM_CHECK_SOURCES CONFIGURE_DEPENDS tests/win32/platform_checks/*.cpp)
add_executable(platform_checks ${PLATFORM_CHECK_SOURCES} ${WIZARD_WINDOW_SOURCES} src/form/form.cpp src/form/controls.cpp
  src/main/setup.rc)
target_include_directories(platform_checks PRIVATE src)
target_compile_definitions(platform_checks PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
target_link_options(platform_checks PRIVATE ${KW_WIN32_FLAGS})
target_link_libraries(platform_checks PRIVATE kwuninstall_code comctl32 comdlg32 shlwapi ole32 oleaut32 uuid)

# Every 32-bit build of setup.exe (the shipped one) is checked: PE32 GUI, at least 400000 bytes (the
# package trailer is never searched below that offset), and start-up imports
# only from known system DLLs.
# The x86_64 build only serves the end-to-end tests on machines that cannot
# run 32-bit code.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
  add_custom_command(TARGET setup POST_BUILD
    COMMAND sh ${CMAKE_SOURCE_DIR}/scripts/check-imports $<TARGET_FILE:setup> > ${CMAKE_BINARY_DIR}/setup-imports.txt
    VERBATIM)
endif()

# For the screensaver test: a stand-in for the display control panel, which
# Wine lacks (build/<preset>/desk_cpl/desk.cpl).
add_library(desk_cpl SHARED tests/win32/desk_cpl/desk_cpl.c)
target_compile_definitions(desk_cpl PRIVATE WIN32_LEAN_AND_MEAN)
target_link_options(desk_cpl PRIVATE -static-libgcc -Wl,--kill-at)
set_target_properties(desk_cpl PROPERTIES OUTPUT_NAME desk PREFIX "" SUFFIX .cpl
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/desk_cpl)

# Planted DLLs for the DLL-preloading test: one DLL per name that system
# components load by name, each leaving a marker when loaded, in
# build/<preset>/planted/.
set(KW_PLANTED_DLLS uxtheme userenv setupapi apphelp propsys dwmapi cryptbase oleacc clbcatq riched20 cabinet
    msftedit ntmarta profapi sspicli)
foreach(planted ${KW_PLANTED_DLLS})
  add_library(planted_${planted} SHARED tests/win32/planted/planted_dll.c)
  target_compile_definitions(planted_${planted} PRIVATE PLANTED_NAME="${planted}" WIN32_LEAN_AND_MEAN)
  target_link_options(planted_${planted} PRIVATE -static-libgcc)
  set_target_properties(planted_${planted} PROPERTIES OUTPUT_NAME ${planted} PREFIX "" SUFFIX .dll
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/planted)
endforeach()
