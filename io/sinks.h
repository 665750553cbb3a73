// The sinks a picture's bytes go to, below the encoders and the devices: the
// file, written safely (io/file_sink.cpp), a stream, and memory
// (VekBufferWrite of the public header, io/memory_sink.cpp). A sink's write
// takes (context, data, size) and gives 0 when it took every byte, or -1 with
// errno set to stop the picture.
#ifndef VEKG_SINKS_H
#define VEKG_SINKS_H

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <sys/types.h>

typedef int32_t (*SinkWriteFn)(void *context, const void *data, size_t size);

// The longest path a file sink opens, its terminating zero included.
constexpr size_t kFileSinkMaxPath = 256;

// The calls of a file sink that a test may stand in for, to make them fail as
// a real one would; null: the C library's own.
struct FileSinkCalls {
    int (*fsync)(int fd) = nullptr;
    int (*fclose)(FILE *file) = nullptr;
    int (*fchmod)(int fd, mode_t mode) = nullptr;
    int (*linkat)(int fromDir, const char *from, int toDir, const char *to, int flags) = nullptr;
    // Called once the target is open, before its directory entry is looked up.
    void (*targetOpened)(void) = nullptr;
    // Where the descriptors of this process are named; null: "/proc/self/fd".
    const char *procFds = nullptr;
};

// The test switches of a file sink, at their defaults. A sink without a
// record of them (the released library's every sink) behaves as these say.
struct FileSinkSwitches {
    int64_t writeFaultBudget = -1;  // bytes before every write fails as on a full disk; -1: never
    bool unnamedTemporaries = true; // unnamed temporaries where the file system has them
    bool fsync = true;              // sync the file and its directory before publishing
    FileSinkCalls calls;
};

// How the open file gets to its target, and where that is.
enum class FileSinkRoute { None, Unnamed, Named, InPlace };

// A picture's file from its open to its finish (or discard).
struct FileSink {
    FILE *file = nullptr;                 // while open
    FileSinkSwitches *switches = nullptr; // the test switches; null: none
    FileSinkRoute route = FileSinkRoute::None;
    int dirFd = -1;                   // the directory the target resolved to
    int targetFd = -1;                // the existing target, open for writing; -1 for a new file
    char name[NAME_MAX + 1] = {};     // the target's name in dirFd
    char tempName[NAME_MAX + 1] = {}; // the named temporary in dirFd, "" when none exists
    bool replacing = false; // an existing target is replaced: its owner and mode carry over
    mode_t mode = 0;        // the replaced target's permission bits
    uid_t uid = 0;          // and its owner and group
    gid_t gid = 0;
    uint32_t tempCounter = 0; // temporaries named so far, mixed into the next name
};

// Resolve path (following symbolic links under the kernel's rules) and open
// the file the picture is written to: an unnamed or locked named temporary
// beside the resolved target, or the target itself where nothing can be
// created beside it. 0, or -1 with errno set when the picture cannot be written.
int32_t FileSinkOpen(FileSink *sink, const char *path);
// The write of an open sink, to be called with the sink as its context; the
// write fault switch (when on as it is asked for) makes it fail as a full disk.
SinkWriteFn FileSinkWriter(const FileSink *sink);
// Flush, fsync and close the file; when written is true and all of that
// succeeded, move the picture over the target and fsync the directory.
// 0, or -1 with errno set and the target as it was (except in place).
int32_t FileSinkFinish(FileSink *sink, bool written);
// Close the file of an open that failed later on; the target is untouched.
void FileSinkDiscard(FileSink *sink);

// Write size bytes to a stream; 0, or -1 with errno set on a short write. With
// a fault budget of 0 or more, only that many bytes more are written, as on a
// full disk (ENOSPC), and the budget shrinks by what was written.
int32_t SinkWriteStream(FILE *stream, const void *data, size_t size, int64_t *faultBudget);

#endif
