# Modules that a program loads at run time and that take the framework from that program, so that
# a process holds one copy of the framework's code and state: the X11 module, and the tests' probe.
#
# fw_add_program_module(<target> <version script> <source>...): a module (no "lib" in its name)
# built from <source>..., exporting what <version script> names and nothing else. Whatever it links
# that calls the framework should take the framework's headers alone (fw_use_headers): the symbols
# of FW_MODULE_FRAMEWORK that it calls then stay undefined in it, for the program to supply, and
# are listed at build time as its imports, for fw_link_module_imports.
#
# fw_link_module_imports(<program> <module>): links into <program> every symbol that <module>
# imports, also those the program never calls itself, and exports them from it, and no others.
set(FW_MODULE_FRAMEWORK fw_core fw_gfx fw_atspi)

function(fw_add_program_module target map)
  add_library(${target} MODULE ${ARGN})
  set_target_properties(${target} PROPERTIES PREFIX "")
  target_link_options(${target} PRIVATE "LINKER:--version-script=${map}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${map}")
  target_link_libraries(${target} PRIVATE tarrowby_options)

  set(imports "${CMAKE_CURRENT_BINARY_DIR}/${target}.imports")
  set(archives)
  foreach(library IN LISTS FW_MODULE_FRAMEWORK)
    list(APPEND archives "$<TARGET_FILE:${library}>")
  endforeach()
  list(JOIN archives "|" archives)
  add_custom_command(OUTPUT "${imports}"
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DMODULE=$<TARGET_FILE:${target}> -DARCHIVES=${archives}
            -DOUT=${imports} -P ${PROJECT_SOURCE_DIR}/cmake/ModuleImports.cmake
    DEPENDS ${target} ${FW_MODULE_FRAMEWORK} ${PROJECT_SOURCE_DIR}/cmake/ModuleImports.cmake
    COMMENT "Listing what ${target} takes from the program"
    VERBATIM)
  add_custom_target(${target}_imports DEPENDS "${imports}")
  set_target_properties(${target} PROPERTIES FW_MODULE_IMPORTS "${imports}")
endfunction()

function(fw_link_module_imports program module)
  get_target_property(imports ${module} FW_MODULE_IMPORTS)
  add_dependencies(${program} ${module}_imports)
  target_link_options(${program} PRIVATE "LINKER:@${imports}")
  set_property(TARGET ${program} APPEND PROPERTY LINK_DEPENDS "${imports}")
  target_link_libraries(${program} PRIVATE ${FW_MODULE_FRAMEWORK})
endfunction()
