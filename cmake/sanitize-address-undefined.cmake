# Native build under clang's AddressSanitizer and UndefinedBehaviorSanitizer,
# no recovery: any report ends the program. The sanitizers' runtime is the
# shared one, found through the run path, because the plug-in file is linked
# with every symbol defined and must find the runtime too.
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
execute_process(COMMAND clang++ -print-runtime-dir
  OUTPUT_VARIABLE _runtime_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
set(_sanitize "-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -shared-libasan")
set(CMAKE_C_FLAGS_INIT "${_sanitize}")
set(CMAKE_CXX_FLAGS_INIT "${_sanitize}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath,${_runtime_dir}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,-rpath,${_runtime_dir}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-Wl,-rpath,${_runtime_dir}")
