# vyk_register_server(TARGET [MACHINE folder]): after TARGET (an automation server library) is
# built, registers its classes in the machine folder (the build tree's, ${VYK_BUILD_MACHINE},
# unless MACHINE names another), so a fresh build runs without a manual step.
function(vyk_register_server target)
  cmake_parse_arguments(R "" "MACHINE" "" ${ARGN})
  if(NOT R_MACHINE)
    set(R_MACHINE ${VYK_BUILD_MACHINE})
  endif()
  add_dependencies(${target} vykregsvr)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${R_MACHINE}
    COMMAND ${CMAKE_COMMAND} -E env VYK_HOME=${R_MACHINE} $<TARGET_FILE:vykregsvr> $<TARGET_FILE:${target}>
    COMMENT "Registering ${target} in ${R_MACHINE}"
    VERBATIM)
endfunction()
