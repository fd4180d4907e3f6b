# Clang 19 with libc++, because Debian 12's libstdc++ has no <format>.
set(CMAKE_C_COMPILER clang-19)
set(CMAKE_CXX_COMPILER clang++-19)
set(CMAKE_C_FLAGS_INIT "${sanitizer_flags}")
set(CMAKE_CXX_FLAGS_INIT "${sanitizer_flags} -stdlib=libc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld-19")
