// Result files: the one way every program writes what it produces.
//
// A result is written under a temporary name of its own and renamed over its
// final name only after every write, the last flush, an fsync and the close
// have succeeded, so a full disk, a write error or a kill never leaves a
// truncated file under the final name, and the previous good file stays.
//
// - The temporary name is short (".flowchain~<id>~<pid>~<n>", at most 42
//   characters; <id> is 12 hexadecimal digits naming the host, its boot and
//   the PID namespace of the process, "0" where they cannot be told) and
//   lies in the folder of the file it replaces, so every name that is legal
//   as a result path works and the rename never crosses a file system. It is created exclusively (O_CREAT|O_EXCL|O_NOFOLLOW, mode 0666
//   less the umask): an existing file, directory or link of that name is
//   never followed or reused.
// - A result path that is a symbolic link is written to the link's target
//   (the end of its chain), atomically beside that target; the link stays.
//   Each link of the chain is followed only as the kernel's rule for links
//   in shared folders allows (protected_symlinks), whatever the kernel is
//   set to: a link in a sticky folder that all may write to (/tmp) is
//   followed only when this user or the folder's owner owns it; any other
//   is refused (EACCES), never followed in user space.
// - A character device (a terminal, /dev/null) is written in place, never
//   replaced, and its writes are checked all the same. A FIFO, a socket or
//   a block device is refused (ENXIO) without being opened: a FIFO that no
//   one reads would keep the open waiting for ever.
// - A set that belongs together (a Medit .mesh and its .bb files) is closed
//   with OutFile_CloseSet: all members written and checked first, then the
//   last member (the key, which a reader looks for first) is unlinked, the
//   others renamed into place and the key renamed last. A reader can rely
//   on this: when the key file exists, every other member beside it comes
//   from the same save. A kill between the renames leaves the set without
//   its key, visibly incomplete, never a mixed set that looks whole.
// - Temporary files that a killed run left behind are recognised by their
//   name; OutFile_RemoveStale removes those that are provably stale: named
//   by a process of this host, boot and PID namespace (where its number
//   means one process) that is no longer alive, plain files owned by this
//   user, in a result file's folder. A temporary of a run in another
//   container or on another host sharing the folder, of an older version
//   (".flowchain~<pid>~<n>") or of an unknown system stays.
//
// Nothing here prints: each program reports a failure in its own words,
// naming the final file (OutFile_Verb gives the verb of its message).
#ifndef MESHCORE_OUTFILE_H
#define MESHCORE_OUTFILE_H

#include <cstddef>
#include <cstdio>

enum {
  OUTFILE_OK = 0,
  OUTFILE_CREATE = 1,   // the file (or its temporary) could not be created
  OUTFILE_WRITE = 2,    // a write, the flush, the fsync or the close failed
  OUTFILE_REPLACE = 3   // the rename over the final name failed
};

struct tOutFile {
  FILE *file;    // where the writes go
  char *path;    // the name as given, which messages name
  char *target;  // the file written: path, or where its links lead
  char *tmp;     // the temporary name beside target; none when written in place
};

// Opens path for writing (binary). None when it cannot be created (errno
// tells why); nothing is then left behind.
tOutFile *OutFile_Open(const char *path);
// 1 when a write to f has failed so far (a writer may stop early); 0 for none.
int OutFile_Failed(const tOutFile *f);
// Finishes f and frees it: checks every write, flushes, fsyncs and closes,
// then renames the temporary over the target. OUTFILE_OK, or the step that
// failed, after which the temporary is gone and the old file unchanged.
// None gives OUTFILE_CREATE.
int OutFile_Close(tOutFile *f);
// Abandons f and frees it: the temporary is removed, the old file stays.
// None is ignored.
void OutFile_Discard(tOutFile *f);
// Finishes the n files of a set, the key last, and frees them: either every
// member replaces its old file or none does. OUTFILE_OK, or the status of the
// first member that failed (its index into *failed when failed is given).
// A none member counts as not created and fails the set.
int OutFile_CloseSet(tOutFile *const *files, int n, int *failed);
// The verb of a failure message "Can't <verb> file '<path>'": "create",
// "write" or "replace"; none for OUTFILE_OK.
const char *OutFile_Verb(int status);
// 1 when name (a bare file name) has the temporary files' pattern (also
// that of older versions).
int OutFile_IsTemporary(const char *name);
// The identity that this process's temporaries carry in their names, into
// id (size bytes: 13 hold it); 1, or 0 when it is "0" (unknown).
int OutFile_Identity(char *id, size_t size);
// Where the writes of path go: the end of its chain of symbolic links, each
// followed as OutFile_Open follows it, as a pool string (Memory_Free); none
// with errno EACCES for a link that may not be followed, ELOOP for a chain
// of more than 40 links, or when memory is short.
char *OutFile_Target(const char *path);
// Removes the temporary files that ended processes of this user left in the
// folder where path's results go (the folder of its link target); the
// number removed. A folder that cannot be read gives 0.
int OutFile_RemoveStale(const char *path);

#endif
