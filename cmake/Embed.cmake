# tarrowby_embed(<target> <file> <namespace> <symbol>)
# Compiles <file> into <target> as `extern const std::string_view <namespace>::<symbol>`, so the
# executable carries the text and reads no file at run time.
function(tarrowby_embed target file ns symbol)
  get_filename_component(abs "${file}" ABSOLUTE)
  get_filename_component(base "${file}" NAME)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/embedded/${base}.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -DIN=${abs} -DOUT=${out} -DNS=${ns} -DSYMBOL=${symbol}
            -P "${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake"
    DEPENDS "${abs}" "${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake"
    COMMENT "Embedding ${base}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
endfunction()
