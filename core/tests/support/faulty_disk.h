// A disk under SQLite that fills up or fails on demand, for tests of what the
// engine does when its index cannot be written or read. While the object
// lives, a SQLite file layer of its own is the default: it hands everything
// to the system's layer, except that the files of the folder it watches (the
// index, its log and its shared memory) run out of room after a given number
// of bytes written, or fail every read and write with an I/O error, as asked.
// Everything else, and the folder once room is made, behaves as usual.
//
// Make it before the connections it is to affect and destroy it after they
// are closed. One at a time per process. Its switches may be flipped from
// any thread.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <string>

namespace ferrow::testing {

class FaultyDisk {
 public:
  explicit FaultyDisk(std::string folder);
  ~FaultyDisk();
  FaultyDisk(const FaultyDisk&) = delete;
  FaultyDisk& operator=(const FaultyDisk&) = delete;

  // Writes to the watched files may add up to bytes more; the one that would
  // pass it fails as on a full disk (SQLITE_FULL), and so does every later
  // one until room is made.
  void leave_room(int64_t bytes) { room_.store(bytes); }
  void fill() { leave_room(0); }
  void make_room() { leave_room(kUnlimited); }
  // The next count writes fail as on a full disk, whatever the room; those
  // after them find room again (a disk that someone else freed a little).
  void refuse_writes(int64_t count) { refusals_.store(count); }
  // Every read and write of the watched files fails with an I/O error.
  void break_io(bool broken) { io_broken_.store(broken); }
  // Writes refused so far, for or since any switch.
  int64_t refused_writes() const { return refused_.load(); }

 private:
  static constexpr int64_t kUnlimited = std::numeric_limits<int64_t>::max();
  struct File;
  static sqlite3_vfs* real_of(sqlite3_vfs* vfs);
  // The system layer's method M of file, called with its own part.
  template <auto M, class... Args>
  static int forward(sqlite3_file* file, Args... args);
  static int open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags);
  static int write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset);
  static int read(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset);
  bool watches(const char* name) const;
  // Takes amount bytes of the room; false when there is not that much.
  bool take_room(int amount);
  // Takes one of the refusals asked for; false when none is left.
  bool take_refusal();

  std::string folder_;  // with a trailing "/"
  sqlite3_vfs* real_;
  sqlite3_vfs vfs_{};
  sqlite3_io_methods methods_{};
  std::atomic<int64_t> room_{kUnlimited};
  std::atomic<int64_t> refusals_{0};
  std::atomic<bool> io_broken_{false};
  std::atomic<int64_t> refused_{0};
};

}  // namespace ferrow::testing
