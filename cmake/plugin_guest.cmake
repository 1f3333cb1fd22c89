# The plug-in file lives in somebody else's process, so its code carries no
# C++ runtime machinery: no exceptions or their unwind tables, no run-time
# type information, and no guarded statics (their guard takes the runtime's
# lock, which allocates and creates events on first use).
set(BRISSEL_GUEST_COMPILE_OPTIONS -fno-exceptions -fno-rtti -fno-threadsafe-statics)
if(WIN32)
  list(APPEND BRISSEL_GUEST_COMPILE_OPTIONS -fno-asynchronous-unwind-tables)
  # Line tables for the symbol file kept beside the shipped one, naming the
  # sources as the repository does, so that the folder built in is not in
  # them (the build folder's name is tried first: it may lie inside).
  list(APPEND BRISSEL_GUEST_COMPILE_OPTIONS -g
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
    -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
endif()

# brissel_guest_library(TARGET): links TARGET, a shared library, as the
# plug-in file is linked. On Windows: no start files and no default
# libraries, the entry point of plugin/dll_entry_windows.cpp, and only the
# system's C runtime DLL, the system DLLs and the compiler's helper routines
# (64-bit division, stack probes), which keep no state; the file is then
# stripped, its symbols kept beside it. On Linux: linked as C, so that the
# C++ runtime is not a dependency, with every symbol defined.
#
# Beside the file also goes its symbol list (TARGET's file name +
# ".symbols", as nm prints it before the file is stripped), for the tests
# that look inside the loaded file.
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
    brissel_keep_symbols_beside(${target})
  else()
    set_target_properties(${target} PROPERTIES SUFFIX ".so" LINKER_LANGUAGE C)
    target_link_options(${target} PRIVATE -Wl,--no-undefined -Wl,-z,defs)
  endif()
endfunction()

# brissel_keep_symbols_beside(TARGET): moves the symbols and line tables of
# TARGET's file into FILE.debug beside it and leaves the file stripped, with
# a debug link (the symbol file's name and checksum) that ties the two: the
# stripped file is what ships and is tested, the symbol file reads a crash
# address back to a line.
# objcopy and strip write the time SOURCE_DATE_EPOCH names, else the time
# of day, into the PE header; 0 keeps the linker's time stamp, so that the
# file is the same bytes whoever builds it, whenever.
function(brissel_keep_symbols_beside target)
  set(file $<TARGET_FILE_NAME:${target}>)
  set(at_time_0 ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${at_time_0} ${CMAKE_OBJCOPY} --only-keep-debug ${file} ${file}.debug
    COMMAND ${at_time_0} ${CMAKE_STRIP} ${file}
    COMMAND ${at_time_0} ${CMAKE_OBJCOPY} --add-gnu-debuglink=${file}.debug ${file}
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    VERBATIM)
endfunction()
