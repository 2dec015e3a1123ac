# Run with cmake -P at build time: an import library whose DLL is loaded when one of its
# functions is first called, not when the program starts. Made from the toolchain's own
# import library (x86-64's, whose names are undecorated): every function it has, its data
# (which cannot be loaded late) left out, in a module-definition file for dlltool.
#   -DNM=... -DDLLTOOL=... -DIMPORTS=libgdi32.a -DDLL=gdi32.dll -DDEF=gdi32.def -DOUT=libgdi32.a
cmake_minimum_required(VERSION 3.25)

foreach(variable NM DLLTOOL IMPORTS DLL DEF OUT)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "VantrelDelayedImports.cmake needs -D${variable}=")
    endif()
endforeach()

execute_process(COMMAND "${NM}" -g --defined-only "${IMPORTS}"
                OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" lines "${listing}")
set(thunks "")
set(addresses "")
foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-fA-F]+ T (.+)$")
        list(APPEND thunks "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^[0-9a-fA-F]+ I __imp_(.+)$")
        list(APPEND addresses "${CMAKE_MATCH_1}")
    endif()
endforeach()

# A function has both its thunk and the address the thunk jumps through; data has the address
# alone.
set(exports "")
foreach(symbol IN LISTS thunks)
    if(symbol IN_LIST addresses)
        string(APPEND exports "    ${symbol}\n")
    endif()
endforeach()
if(exports STREQUAL "")
    message(FATAL_ERROR "no functions found in ${IMPORTS}")
endif()
file(WRITE "${DEF}" "LIBRARY ${DLL}\nEXPORTS\n${exports}")
execute_process(COMMAND "${DLLTOOL}" -d "${DEF}" -D "${DLL}" -y "${OUT}"
                COMMAND_ERROR_IS_FATAL ANY)
