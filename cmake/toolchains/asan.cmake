set(sanitizer_flags
    "-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer")
include("${CMAKE_CURRENT_LIST_DIR}/linux.cmake")
