// The library never initialises COM: LoadFile works on a thread that did, and fails cleanly on
// one that did not. The main thread is a single-threaded apartment, so there is no process-wide
// multithreaded apartment that an uninitialised thread could fall into.
#include "host_checks.h"

#include "check.h"

namespace {

struct ThreadJob {
  const VemoLibrary* library;
  const std::wstring* path;
  bool initialiseCom;
  int loaded = -1;
  int isLoaded = -1;
};

DWORD WINAPI LoadOnThread(void* argument) {
  auto* job = static_cast<ThreadJob*>(argument);
  const bool com = job->initialiseCom && SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  const ReaderHandle handle = job->library->VemoReaderCreate();
  if (handle != nullptr) {
    job->loaded = job->library->LoadFile(handle, job->path->c_str());
    job->isLoaded = job->library->IsFileLoaded(handle);
    job->library->VemoReaderDestroy(handle);
  }
  if (com) CoUninitialize();
  return 0;
}

void RunOnThread(ThreadJob* job) {
  const HANDLE thread = CreateThread(nullptr, 0, LoadOnThread, job, 0, nullptr);
  if (!CHECK(thread != nullptr)) return;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

}  // namespace

void CheckThreads(const VemoLibrary& library, const TestFiles& files) {
  // First, while no thread has made a multithreaded apartment.
  ThreadJob withoutCom{&library, &files.ascii, false};
  RunOnThread(&withoutCom);
  CHECK_EQ(withoutCom.loaded, 0);
  CHECK_EQ(withoutCom.isLoaded, 0);

  ThreadJob withCom{&library, &files.ascii, true};
  RunOnThread(&withCom);
  CHECK_EQ(withCom.loaded, 1);
  CHECK_EQ(withCom.isLoaded, 1);
}
