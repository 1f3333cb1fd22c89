# The plug-in file lives in somebody else's process, so its code carries no
# C++ runtime machinery: no exceptions or their unwind tables, no run-time
# type information, and no guarded statics (their guard takes the runtime's
# lock, which allocates and creates events on first use).
set(BRISSEL_GUEST_COMPILE_OPTIONS -fno-exceptions -fno-rtti -fno-threadsafe-statics)
if(WIN32)
  list(APPEND BRISSEL_GUEST_COMPILE_OPTIONS -fno-asynchronous-unwind-tables)
endif()

# brissel_guest_library(TARGET): links TARGET, a shared library, as the
# plug-in file is linked. On Windows: no start files and no default
# libraries, the entry point of plugin/dll_entry_windows.cpp, and only the
# system's C runtime DLL, the system DLLs and the compiler's helper routines
# (64-bit division, stack probes), which keep no state. On Linux: linked as
# C, so that the C++ runtime is not a dependency, with every symbol defined.
#
# Beside the file goes its symbol list (TARGET's file name + ".symbols", as
# nm prints it), for the tests that look inside the loaded file; the file
# itself is not changed.
function(brissel_guest_library target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND sh -c "\"$0\" --defined-only \"$1\" > \"$1.symbols\""
            ${CMAKE_NM} $<TARGET_FILE:${target}>
    VERBATIM)
  target_compile_options(${target} PRIVATE ${BRISSEL_GUEST_COMPILE_OPTIONS})
  set_target_properties(${target} PROPERTIES PREFIX ""
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(WIN32)
    target_sources(${target} PRIVATE
      ${PROJECT_SOURCE_DIR}/plugin/dll_entry_windows.cpp
      ${PROJECT_SOURCE_DIR}/plugin/tarvek.def)
    set_target_properties(${target} PROPERTIES SUFFIX ".auf")
    target_link_options(${target} PRIVATE -nostdlib -Wl,--image-base=0x10000000)
    target_link_libraries(${target} PRIVATE user32 kernel32 msvcrt gcc)
  else()
    set_target_properties(${target} PROPERTIES SUFFIX ".so" LINKER_LANGUAGE C)
    target_link_options(${target} PRIVATE -Wl,--no-undefined -Wl,-z,defs)
  endif()
endfunction()
