# Clang 19 on the MinGW-w64 (UCRT) headers and libraries that scripts/setup unpacks.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

cmake_path(SET project_root NORMALIZE "${CMAKE_CURRENT_LIST_DIR}/../../")
set(mingw_target x86_64-w64-mingw32ucrt)
set(mingw_gcc "${project_root}build/deps/mingw/usr/lib/gcc/${mingw_target}/14")
set(CMAKE_SYSROOT "${project_root}build/deps/mingw/usr/${mingw_target}")

set(CMAKE_C_COMPILER clang-19)
set(CMAKE_CXX_COMPILER clang++-19)
set(CMAKE_RC_COMPILER llvm-windres-19)
set(CMAKE_DLLTOOL llvm-dlltool-19)
set(CMAKE_C_COMPILER_TARGET x86_64-w64-mingw32)
set(CMAKE_CXX_COMPILER_TARGET x86_64-w64-mingw32)

set(CMAKE_C_FLAGS_INIT "-ffunction-sections -fdata-sections \
--start-no-unused-arguments -gcodeview --end-no-unused-arguments")
set(CMAKE_CXX_FLAGS_INIT "${CMAKE_C_FLAGS_INIT} -nostdinc++ -isystem \"${mingw_gcc}/include/c++\" \
-isystem \"${mingw_gcc}/include/c++/${mingw_target}\"")
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT
      "-fuse-ld=lld-19 -static -pthread -Wl,--gc-sections -L\"${mingw_gcc}\" -B\"${mingw_gcc}\"")
endforeach()

# The host's headers and libraries must never be found for the target.
set(CMAKE_FIND_ROOT_PATH "${project_root}build/deps")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
