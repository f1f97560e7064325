// Child processes of the tests: started in a job that ends them with the test, their standard
// output and error read by two threads.
#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/handles.h"

namespace purrnote::testing {

struct Outcome {
  DWORD code = STILL_ACTIVE;  // still active when the child did not end in time
  std::string out, err;
};

class ChildProcess {
 public:
  // Each argument is quoted; `started()` is false when the program could not be started.
  ChildProcess(const std::filesystem::path& program, const std::vector<std::wstring>& arguments);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return process_.valid(); }
  // Waits until the standard output holds `text`; false when the child ended or the time ran out.
  bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout = std::chrono::minutes(1));
  // Waits for the end and for all output (up to three minutes, for a loaded machine).
  Outcome finish();
  void kill();

 private:
  void drain(HANDLE pipe, std::string& text);

  File job_, process_, out_, err_;
  std::mutex mutex_;
  Outcome outcome_;
  std::thread outReader_, errReader_;
};

// The directory of the test programs' shared helpers (build/tests).
std::filesystem::path testHelpers();

// The shipped program as built (build/app/Purrnote.exe).
std::filesystem::path purrnoteExecutable();

// Starts a program with its own window and no redirected output, as a user would; the arguments
// are appended to the quoted program as they are. An empty handle when it could not start.
File startProgram(const std::filesystem::path& program, const std::wstring& arguments = L"");

// A process running in the prefix, opened with the access asked for, with its program's path.
struct RunningProcess {
  File handle;
  std::filesystem::path program;
  FILETIME created{};
};

// Every process this one may open with `access` (query access is added); the test then picks
// its own by program or by start time.
std::vector<RunningProcess> runningProcesses(DWORD access);

// Another process holding a file or folder open with `share` (FILE_SHARE_* bits), as virus
// scanners and indexers do: opened before the constructor returns, closed after `duration`, or when
// the hold is destroyed if `duration` is negative. With `writing` it holds the file open for writing.
class OtherProcessHold {
 public:
  OtherProcessHold(const std::filesystem::path& path, DWORD share, std::chrono::milliseconds duration,
                   bool writing = false);
  bool held() const { return held_; }
  // Waits for the holder to end; true when it ended by itself after its hold.
  bool ended() { return holder_.finish().code == 0; }

 private:
  ChildProcess holder_;
  bool held_ = false;
};

}  // namespace purrnote::testing
