find_package(Threads REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(spdlog REQUIRED)
find_package(ZeroMQ 4.3.4 CONFIG REQUIRED)

# libzmq's package does not say whether the library has the draft API; ours must.
add_library(tso_libzmq INTERFACE)
target_link_libraries(tso_libzmq INTERFACE libzmq-static Threads::Threads)
target_compile_definitions(tso_libzmq INTERFACE ZMQ_BUILD_DRAFT_API)

# Header-only, because spdlog's own library is compiled with -fno-exceptions: a std::bad_alloc would
# pass through it and leave its mutexes locked. Its thread-local objects would keep the DLL loaded
# until every thread that logged has ended.
add_library(tso_spdlog INTERFACE)
target_link_libraries(tso_spdlog INTERFACE spdlog::spdlog_header_only)
target_compile_definitions(tso_spdlog INTERFACE
  SPDLOG_USE_STD_FORMAT SPDLOG_NO_EXCEPTIONS SPDLOG_NO_TLS)
