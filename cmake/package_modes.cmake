# Run by CPack between staging the package's files and packing them
# (CPACK_PRE_BUILD_SCRIPTS): every folder of the package gets mode 0755.
# CPack makes the folders above the installed files itself, with the
# modes of the builder's umask; under umask 077 they would come out
# drwx------ and the installed command would be out of reach of every
# user but root.
file(GLOB_RECURSE folders LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
list(FILTER folders EXCLUDE REGEX "/DEBIAN$")
foreach(folder ${folders})
  if(IS_DIRECTORY ${folder} AND NOT IS_SYMLINK ${folder})
    file(CHMOD ${folder} PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
