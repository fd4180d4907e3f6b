set(sanitizer_flags "-fsanitize=thread")
include("${CMAKE_CURRENT_LIST_DIR}/linux.cmake")
