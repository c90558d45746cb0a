# Writes the linker options that make a program supply what a module takes from it
# (ProgramModule.cmake), one a line, for the linker's @file:
#   cmake -DNM=<nm> -DMODULE=<module> -DARCHIVES=<archive>|<archive>... -DOUT=<file> -P ModuleImports.cmake
# For each symbol that the module leaves undefined and one of the archives defines: --undefined,
# which links it into the program also where the program does not call it, and
# --export-dynamic-symbol, which puts it in the program's dynamic symbol table for the module to
# find. The file is rewritten only when the list changes, so that programs relink only then.
cmake_minimum_required(VERSION 3.20)
string(REPLACE "|" ";" ARCHIVES "${ARCHIVES}")
execute_process(COMMAND "${NM}" -D --undefined-only "${MODULE}"
                OUTPUT_VARIABLE undefined COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${NM}" --defined-only --extern-only ${ARCHIVES}
                OUTPUT_VARIABLE defined COMMAND_ERROR_IS_FATAL ANY)
# "<address> <type> <name>" lines, between the archive members' names.
string(REGEX MATCHALL "[0-9a-f]+ [A-Za-z] [^\n]+" defined "${defined}")
list(TRANSFORM defined REPLACE "^[0-9a-f]+ [A-Za-z] " "")
string(REGEX MATCHALL "[Uw] [^\n]+" undefined "${undefined}")
list(TRANSFORM undefined REPLACE "^[Uw] " "")
list(SORT undefined)

set(options "")
foreach(symbol IN LISTS undefined)
  if(symbol IN_LIST defined)
    string(APPEND options "--undefined=${symbol}\n--export-dynamic-symbol=${symbol}\n")
  endif()
endforeach()
# Written only when it changes (file(CONFIGURE) keeps an unchanged file as it is).
file(CONFIGURE OUTPUT "${OUT}" CONTENT "${options}" @ONLY)
