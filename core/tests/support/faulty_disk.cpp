/*
 * Registers a SQLite file layer that forwards to the one that was the default before it and steps
 * in at opening, reading and writing. Opening a file decides by its name whether it is watched;
 * later reads and writes check that mark and the shared atomic switches before they pass the call
 * on. SQLite's callbacks are plain C functions, so they find their object through the layer's
 * pAppData or the disk pointer kept in each open file.
 */
#include "support/faulty_disk.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <utility>

namespace ferrow::testing {

// Our part of an open file, followed in the same block by the system
// layer's own.
struct FaultyDisk::File {
  sqlite3_file base;  // first, so SQLite's pointer is ours
  FaultyDisk* disk;
  bool watched;

  // The first byte after our part. The memory is there because the constructor asks SQLite for the
  // sum of both sizes per file.
  sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
  static File* of(sqlite3_file* file) { return reinterpret_cast<File*>(file); }
};

sqlite3_vfs* FaultyDisk::real_of(sqlite3_vfs* vfs) { return static_cast<FaultyDisk*>(vfs->pAppData)->real_; }

// M names the table entry that holds the function pointer. The call passes the real part, since
// the system's layer casts that pointer to its own file type.
template <auto M, class... Args>
int FaultyDisk::forward(sqlite3_file* file, Args... args) {
  sqlite3_file* real = File::of(file)->real();
  return (real->pMethods->*M)(real, args...);
}

// The lookup must come before the registration below, or the layer would find itself and forward
// to itself. The added slash keeps "/tmp/xy" from being watched along with "/tmp/x".
FaultyDisk::FaultyDisk(std::string folder) : folder_(std::move(folder) + "/"), real_(sqlite3_vfs_find(nullptr)) {
  // The system layer's part follows ours; it wants pointers aligned.
  static_assert(sizeof(File) % 8 == 0);
  // The copy brings the system layer's version, its path length limit and the callbacks that are
  // not replaced below.
  vfs_ = *real_;
  vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
  vfs_.zName = "ferrow-faulty-disk";
  vfs_.pAppData = this;
  vfs_.pNext = nullptr;
  vfs_.xOpen = open;
  // The real layer is also passed as the first argument, because it may read its own pAppData from
  // there.
  vfs_.xDelete = [](sqlite3_vfs* v, const char* name, int sync) { return real_of(v)->xDelete(real_of(v), name, sync); };
  vfs_.xAccess = [](sqlite3_vfs* v, const char* name, int flags, int* out) {
    return real_of(v)->xAccess(real_of(v), name, flags, out);
  };
  vfs_.xFullPathname = [](sqlite3_vfs* v, const char* name, int n, char* out) {
    return real_of(v)->xFullPathname(real_of(v), name, n, out);
  };
  vfs_.xRandomness = [](sqlite3_vfs* v, int n, char* out) { return real_of(v)->xRandomness(real_of(v), n, out); };
  vfs_.xSleep = [](sqlite3_vfs* v, int us) { return real_of(v)->xSleep(real_of(v), us); };
  vfs_.xCurrentTime = [](sqlite3_vfs* v, double* out) { return real_of(v)->xCurrentTime(real_of(v), out); };
  vfs_.xGetLastError = [](sqlite3_vfs* v, int n, char* out) { return real_of(v)->xGetLastError(real_of(v), n, out); };
  vfs_.xCurrentTimeInt64 = [](sqlite3_vfs* v, sqlite3_int64* out) {
    return real_of(v)->xCurrentTimeInt64(real_of(v), out);
  };

  // Version 3 tells SQLite that the shared-memory methods and xFetch and xUnfetch are filled in,
  // so it may call them.
  methods_.iVersion = 3;
  methods_.xClose = [](sqlite3_file* f) { return forward<&sqlite3_io_methods::xClose>(f); };
  methods_.xRead = read;
  methods_.xWrite = write;
  methods_.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
    return forward<&sqlite3_io_methods::xTruncate>(f, size);
  };
  methods_.xSync = [](sqlite3_file* f, int flags) { return forward<&sqlite3_io_methods::xSync>(f, flags); };
  methods_.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
    return forward<&sqlite3_io_methods::xFileSize>(f, size);
  };
  methods_.xLock = [](sqlite3_file* f, int lock) { return forward<&sqlite3_io_methods::xLock>(f, lock); };
  methods_.xUnlock = [](sqlite3_file* f, int lock) { return forward<&sqlite3_io_methods::xUnlock>(f, lock); };
  methods_.xCheckReservedLock = [](sqlite3_file* f, int* out) {
    return forward<&sqlite3_io_methods::xCheckReservedLock>(f, out);
  };
  methods_.xFileControl = [](sqlite3_file* f, int op, void* arg) {
    return forward<&sqlite3_io_methods::xFileControl>(f, op, arg);
  };
  methods_.xSectorSize = [](sqlite3_file* f) { return forward<&sqlite3_io_methods::xSectorSize>(f); };
  methods_.xDeviceCharacteristics = [](sqlite3_file* f) {
    return forward<&sqlite3_io_methods::xDeviceCharacteristics>(f);
  };
  methods_.xShmMap = [](sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return forward<&sqlite3_io_methods::xShmMap>(f, region, size, extend, out);
  };
  methods_.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
    return forward<&sqlite3_io_methods::xShmLock>(f, offset, n, flags);
  };
  // This entry returns nothing, so it cannot go through forward, which returns an int.
  methods_.xShmBarrier = [](sqlite3_file* f) {
    File* file = File::of(f);
    file->real()->pMethods->xShmBarrier(file->real());
  };
  methods_.xShmUnmap = [](sqlite3_file* f, int remove) {
    return forward<&sqlite3_io_methods::xShmUnmap>(f, remove);
  };
  methods_.xFetch = [](sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    return forward<&sqlite3_io_methods::xFetch>(f, offset, amount, out);
  };
  methods_.xUnfetch = [](sqlite3_file* f, sqlite3_int64 offset, void* page) {
    return forward<&sqlite3_io_methods::xUnfetch>(f, offset, page);
  };
  // The 1 makes this layer the default, so connections that name no layer use it.
  EXPECT_EQ(sqlite3_vfs_register(&vfs_, 1), SQLITE_OK);
}

// SQLite holds a pointer to vfs_, which must leave its list before the member is gone.
FaultyDisk::~FaultyDisk() { sqlite3_vfs_unregister(&vfs_); }

bool FaultyDisk::watches(const char* name) const {
  // SQLite opens temporary files with a null name; those are never watched. The prefix is compared
  // as text, so the folder must be spelled as in the full paths SQLite opens.
  return name != nullptr && std::strncmp(name, folder_.c_str(), folder_.size()) == 0;
}

bool FaultyDisk::take_room(int amount) {
  int64_t room = room_.load();
  while (room >= amount) {
    // Unlimited room is never reduced. Otherwise a failed exchange reloads room and the loop
    // checks the amount again. With room for 10000 bytes, two writes of 4096 leave 1808; a third
    // is refused and takes nothing.
    if (room == kUnlimited || room_.compare_exchange_weak(room, room - amount)) return true;
  }
  return false;
}

bool FaultyDisk::take_refusal() {
  int64_t left = refusals_.load();
  // A failed exchange reloads left, so the body is empty. After a successful one left still holds
  // the old value: going from 1 to 0 returns true, and finding 0 returns false.
  while (left > 0 && !refusals_.compare_exchange_weak(left, left - 1)) {
  }
  return left > 0;
}

int FaultyDisk::open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
  FaultyDisk* disk = static_cast<FaultyDisk*>(vfs->pAppData);
  File* file = File::of(f);
  file->disk = disk;
  file->watched = disk->watches(name);
  int rc = disk->real_->xOpen(disk->real_, name, file->real(), flags, out_flags);
  // SQLite takes a non-null pMethods as a file it has to close, so a failed open leaves it null.
  file->base.pMethods = rc == SQLITE_OK && file->real()->pMethods != nullptr ? &disk->methods_ : nullptr;
  return rc;
}

int FaultyDisk::write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
  File* file = File::of(f);
  FaultyDisk& disk = *file->disk;
  if (file->watched) {
    // Checked first, so that a write failing this way uses up neither a refusal nor room.
    if (disk.io_broken_.load()) {
      ++disk.refused_;
      return SQLITE_IOERR_WRITE;
    }
    // A refusal skips take_room, so a write that never happens takes no room.
    if (disk.take_refusal() || !disk.take_room(amount)) {
      ++disk.refused_;
      return SQLITE_FULL;
    }
  }
  return file->real()->pMethods->xWrite(file->real(), data, amount, offset);
}

int FaultyDisk::read(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
  File* file = File::of(f);
  // Not counted in refused_, which is for writes.
  if (file->watched && file->disk->io_broken_.load()) return SQLITE_IOERR_READ;
  return file->real()->pMethods->xRead(file->real(), data, amount, offset);
}

}  // namespace ferrow::testing
