# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# The C code of Wayland protocols that the system's wayland-protocols may not have (Debian 12's
# has none of ext-image-copy-capture-v1; xdg-output is kept beside them, so that building
# needs no wayland-protocols at all), made from the XML files kept in the project with
# wayland-scanner at build time.
#
#   vantil_wayland_protocol(TARGET XML [SERVER])
#
# adds to TARGET the protocol's code and its client header (NAME-client.h), where NAME is the
# XML file's name without .xml; with SERVER, its server header (NAME-server.h) instead of the
# client header, for a target that links the code from another (a test's compositor).
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)

function(vantil_wayland_protocol target xml)
    cmake_parse_arguments(PARSE_ARGV 2 arg "SERVER" "" "")
    get_filename_component(name ${xml} NAME_WE)
    get_filename_component(xml ${xml} ABSOLUTE)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/wayland)
    if(arg_SERVER)
        set(made ${out}/${name}-server.h)
        set(steps COMMAND ${WAYLAND_SCANNER} server-header ${xml} ${out}/${name}-server.h)
    else()
        set(made ${out}/${name}-client.h ${out}/${name}.c)
        set(steps COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${out}/${name}-client.h
                  COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${out}/${name}.c)
    endif()
    add_custom_command(OUTPUT ${made}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${out} ${steps}
        DEPENDS ${xml} VERBATIM)
    target_sources(${target} PRIVATE ${made})
    target_include_directories(${target} PUBLIC ${out})
endfunction()
