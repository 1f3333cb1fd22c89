# Native build for libFuzzer: clang, every object instrumented for the
# fuzzer's coverage and checked by the address and undefined-behaviour
# sanitizers with no recovery. The fuzzer executable links libFuzzer itself
# (fuzz/CMakeLists.txt).
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(_sanitize "-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all")
set(CMAKE_C_FLAGS_INIT "${_sanitize}")
set(CMAKE_CXX_FLAGS_INIT "${_sanitize}")
