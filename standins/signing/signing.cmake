find_program(OSSLSIGNCODE osslsigncode REQUIRED)

set(certificates "${PROJECT_BINARY_DIR}/certificates" CACHE INTERNAL "")
add_custom_command(
  OUTPUT "${certificates}/root.der"
  COMMAND "${CMAKE_CURRENT_LIST_DIR}/make-certificates" "${certificates}" "${TSO_SIGNER_ORGANIZATION}"
  DEPENDS "${CMAKE_CURRENT_LIST_DIR}/make-certificates"
  COMMENT "Making development certificates"
  VERBATIM)
add_custom_target(certificates DEPENDS "${certificates}/root.der")

# Adds the target `name`, which writes the DLL target `library`, signed by `signer`, to `output`.
function(tso_add_signed_copy name library signer output)
  cmake_path(GET output PARENT_PATH folder)
  set(signer "${certificates}/${signer}")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${folder}"
    COMMAND "${CMAKE_COMMAND}" -E rm -f "${output}"
    COMMAND "${OSSLSIGNCODE}" sign -certs "${signer}.pem" -key "${signer}.key"
            -ac "${signer}-root.pem" -in "$<TARGET_FILE:${library}>" -out "${output}"
    DEPENDS ${library} certificates "${certificates}/root.der"
    VERBATIM)
  add_custom_target(${name} DEPENDS "${output}")
endfunction()

add_executable(trust_root "${CMAKE_CURRENT_LIST_DIR}/trust_root.cpp")
target_link_libraries(trust_root PRIVATE crypt32)
