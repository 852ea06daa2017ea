# Run by CPack on the staged files before they are packed: drops the .comment and .note sections
# of the programs, as Debian's own packaging does after stripping.
find_program(RAVIVAR_OBJCOPY objcopy REQUIRED)
file(GLOB_RECURSE programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*")
foreach(program IN LISTS programs)
  execute_process(COMMAND ${RAVIVAR_OBJCOPY} --remove-section=.comment --remove-section=.note
    ${program} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
