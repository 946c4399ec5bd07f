# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# What vantil.exe needs beside it when cross-built with mingw-w64, where windeployqt (a
# program of Qt's tools) is not available: the Qt DLLs it links, the plugins Qt loads at
# start from the folders beside the executable, and the compiler's runtime DLLs.
include(GNUInstallDirs)

install(FILES $<TARGET_FILE:Qt5::Core> $<TARGET_FILE:Qt5::Gui> $<TARGET_FILE:Qt5::Widgets>
        DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES $<TARGET_FILE:Qt5::QWindowsIntegrationPlugin>
        DESTINATION ${CMAKE_INSTALL_BINDIR}/platforms)
install(FILES $<TARGET_FILE:Qt5::QWindowsVistaStylePlugin>
        DESTINATION ${CMAKE_INSTALL_BINDIR}/styles)

# The runtime of the compiler that built Qt and the program (the posix thread model); the
# compiler says where its own files are.
set(runtime_dlls libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
foreach(dll IN LISTS runtime_dlls)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
        message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know ${dll}")
    endif()
    get_filename_component(path "${path}" REALPATH)
    install(FILES "${path}" DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

# Their licences, in share/doc/vantil/licenses: Qt's LGPL 3 and the GPL 3 it builds on, and
# the Debian copyright files of the compiler runtime and of winpthreads, which built them.
set(licenses ${CMAKE_INSTALL_DATADIR}/doc/vantil/licenses)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows-third-party.txt.in third-party.txt @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/third-party.txt DESTINATION ${licenses})
foreach(pair "LGPL-3.txt=/usr/share/common-licenses/LGPL-3"
             "GPL-3.txt=/usr/share/common-licenses/GPL-3"
             "gcc-copyright.txt=/usr/share/doc/gcc-mingw-w64-base/copyright"
             "mingw-w64-copyright.txt=/usr/share/doc/mingw-w64-common/copyright")
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 name)
    list(GET pair 1 source)
    if(NOT EXISTS "${source}")
        message(FATAL_ERROR "${source} is missing: the Windows tree cannot name that licence")
    endif()
    install(FILES "${source}" DESTINATION ${licenses} RENAME ${name})
endforeach()

# Shipped without symbols: the compiler's runtime comes with its debugging information
# (libstdc++-6.dll is 24 MB with it, 2 MB without), and the program and Qt carry COFF symbol
# tables that nothing at run time reads. A PE file's exports, imports, relocations and the
# plugins' metadata section are no symbols, and stay. strip stamps each file with
# SOURCE_DATE_EPOCH where it is set (the release script sets it), else with the time. Run
# last of the install rules, on the tree as installed, for the ZIP and the installer alike.
set(bin "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}")
set(binaries "${bin}/$<TARGET_FILE_NAME:vantil>" "${bin}/$<TARGET_FILE_NAME:Qt5::Core>"
    "${bin}/$<TARGET_FILE_NAME:Qt5::Gui>" "${bin}/$<TARGET_FILE_NAME:Qt5::Widgets>"
    "${bin}/platforms/$<TARGET_FILE_NAME:Qt5::QWindowsIntegrationPlugin>"
    "${bin}/styles/$<TARGET_FILE_NAME:Qt5::QWindowsVistaStylePlugin>")
list(TRANSFORM runtime_dlls PREPEND "${bin}/" OUTPUT_VARIABLE runtime_paths)
list(APPEND binaries ${runtime_paths})
install(CODE "
    foreach(binary \"$<JOIN:${binaries},\" \">\")
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-all \"\${binary}\"
                        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()")
