# Lists the system file calls that a static library leaves for the linker:
# the POSIX and C stdio calls on files, folders, links and attributes, the
# Win32 file calls, and std::filesystem and the file streams.
#
#   cmake -DNM=nm -DLIBRARY=libx.a -DEXPECT=none|some -P file_api_symbols.cmake
#
# EXPECT=none fails when the library calls any of them (the engine must
# not); EXPECT=some fails when it calls none (the file layer must, which
# shows that the list still catches what that layer calls).
foreach(var NM LIBRARY EXPECT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "file_api_symbols.cmake: ${var} is not set")
  endif()
endforeach()

execute_process(COMMAND ${NM} -u ${LIBRARY}
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} -u ${LIBRARY} failed: ${errors}")
endif()

set(posix
  open open64 openat openat64 creat read readv pread pread64 write writev pwrite pwrite64 close
  lseek lseek64 stat stat64 lstat lstat64 fstat fstat64 fstatat fstatat64 statx
  __xstat __xstat64 __lxstat __lxstat64 __fxstat __fxstat64 __fxstatat __fxstatat64
  access faccessat unlink unlinkat rename renameat renameat2 link linkat symlink symlinkat
  readlink readlinkat mkdir mkdirat rmdir mkfifo mknod realpath pathconf fpathconf
  opendir fdopendir readdir readdir64 closedir getdents64
  chmod fchmod fchmodat chown fchown lchown fchownat truncate ftruncate
  fsync fdatasync sync syncfs utime utimes utimensat futimens flock fcntl ioctl mmap mmap64
  dup dup2 dup3 pipe pipe2 mkstemp mkostemp tmpfile remove
  getxattr fgetxattr setxattr fsetxattr listxattr flistxattr
  fopen fopen64 freopen fdopen fclose fread fwrite fgets fputs fflush fseek ftell fileno
  _open _wopen _read _write _close _wfopen _fileno _stat _stat64 _wstat _wstat64 _fstat _fstat64)
string(JOIN "|" posix_names ${posix})
set(forbidden
  "^(${posix_names})$"
  "^acl_"
  "^(Create|Read|Write|Delete|Copy|Move|Replace|Flush|Lock|Unlock)File"
  "^(Get|Set)File"
  "^(FindFirstFile|FindNextFile|FindClose)"
  "^(Create|Remove)Directory"
  "^(DeviceIoControl|CloseHandle|GetFullPathName|GetFinalPathNameByHandle)"
  "St10filesystem"
  "(basic_filebuf|basic_ifstream|basic_ofstream|basic_fstream|__basic_file)")

set(found)
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^[ \t]*U[ \t]+([^ \t]+)")
    continue()
  endif()
  set(symbol ${CMAKE_MATCH_1})
  # Imports from a DLL carry a prefix, versioned ELF names a suffix.
  string(REGEX REPLACE "^__imp_" "" name ${symbol})
  string(REGEX REPLACE "@.*$" "" name ${name})
  foreach(pattern IN LISTS forbidden)
    if(name MATCHES "${pattern}")
      list(APPEND found ${name})
      break()
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES found)
list(JOIN found " " found_text)

if(EXPECT STREQUAL "none" AND found)
  message(FATAL_ERROR "${LIBRARY} calls the file system: ${found_text}")
elseif(EXPECT STREQUAL "some" AND NOT found)
  message(FATAL_ERROR "${LIBRARY} calls none of the file calls listed: the list has gone stale")
endif()
message(STATUS "${LIBRARY}: file calls: ${found_text}")
