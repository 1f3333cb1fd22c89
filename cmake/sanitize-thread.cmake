# Native build under gcc's ThreadSanitizer, for the tests that drive the
# worker pool. gcc links the sanitizer's shared runtime on its own.
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT "-fsanitize=thread")
set(CMAKE_CXX_FLAGS_INIT "-fsanitize=thread")
