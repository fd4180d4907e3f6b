find_package(Threads REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(spdlog REQUIRED)
find_package(ZeroMQ 4.3.4 CONFIG REQUIRED)

# libzmq's package does not say whether the library has the draft API; ours must.
add_library(tso_libzmq INTERFACE)
target_link_libraries(tso_libzmq INTERFACE libzmq-static Threads::Threads)
target_compile_definitions(tso_libzmq INTERFACE ZMQ_BUILD_DRAFT_API)
