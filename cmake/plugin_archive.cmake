# Makes the editor's users' archive: cmake -DARCHIVE=... -DPLUGIN=...
# -DREADME=... -DSOURCE_DIR=... -P plugin_archive.cmake. The archive holds
# the plug-in file, the read-me and SHA256SUMS.txt; the plug-in's symbol
# file is copied beside the archive. The same inputs give the same bytes:
# every entry carries the time SOURCE_DATE_EPOCH names (else the time of the
# source's last commit), fixed permissions, and no owner or extra times.
cmake_minimum_required(VERSION 3.25)

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git -C ${SOURCE_DIR} log -1 --format=%ct
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()

get_filename_component(release_dir ${ARCHIVE} DIRECTORY)
set(stage ${release_dir}/win32)
file(REMOVE_RECURSE ${stage} ${ARCHIVE})
file(MAKE_DIRECTORY ${stage})
file(COPY_FILE ${PLUGIN} ${stage}/tarvek.auf)
file(COPY_FILE ${README} ${stage}/README.txt)
file(COPY_FILE ${PLUGIN}.debug ${release_dir}/tarvek.auf.debug)

# The format sha256sum -c reads, in the read-me's line ends.
set(sums "")
foreach(name tarvek.auf README.txt)
  file(SHA256 ${stage}/${name} sum)
  string(APPEND sums "${sum}  ${name}\r\n")
endforeach()
file(WRITE ${stage}/SHA256SUMS.txt "${sums}")

set(entries tarvek.auf README.txt SHA256SUMS.txt)
file(CHMOD ${stage}/tarvek.auf ${stage}/README.txt ${stage}/SHA256SUMS.txt
  ${release_dir}/tarvek.auf.debug PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
execute_process(COMMAND touch --no-create --date=@${epoch} ${entries}
  WORKING_DIRECTORY ${stage} COMMAND_ERROR_IS_FATAL ANY)
# zip writes local time; UTC makes it the same everywhere. -X: no owner
# ids or extra times, -D: no folder entries.
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC zip -X -D -q -9 ${ARCHIVE} ${entries}
  WORKING_DIRECTORY ${stage} COMMAND_ERROR_IS_FATAL ANY)
