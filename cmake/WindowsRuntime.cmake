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
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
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
