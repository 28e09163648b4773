// Slim reader/writer locks in exclusive mode: one holder at a time, statically or explicitly
// initialised. ThreadSanitizer sees the counter below raced on if the lock let two in.
#include <windows.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

SRWLOCK staticLock = SRWLOCK_INIT;

int CountUnderLock(SRWLOCK* lock) {
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        AcquireSRWLockExclusive(lock);
        const int seen = counter;
        std::this_thread::yield();
        counter = seen + 1;
        ReleaseSRWLockExclusive(lock);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  return counter;
}

TEST(SrwLock, ThreadsTakeTurns) {
  EXPECT_EQ(CountUnderLock(&staticLock), 4000);
  SRWLOCK initialised;
  InitializeSRWLock(&initialised);
  EXPECT_EQ(CountUnderLock(&initialised), 4000);
}

}  // namespace
