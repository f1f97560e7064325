#include "tests/support/child_process.h"

#include <tlhelp32.h>

#include <algorithm>

#include "storage/files.h"

namespace purrnote::testing {

namespace {

void pipeForChild(File& readEnd, HANDLE& writeEnd) {
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE read = nullptr;
  if (!CreatePipe(&read, &writeEnd, &inherit, 0)) return;
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  readEnd.reset(read);
}

// CreateProcessW, tried again while it fails with an internal error: Wine now and then fails a
// start so when the machine is busy (seen with four kill tests on two cores, and as a panel that
// never came up), and another try starts the program.
bool createProcess(std::wstring& commandLine, bool inherit, DWORD flags, STARTUPINFOW& startup,
                   PROCESS_INFORMATION& process) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (attempt > 0) Sleep(200);
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, inherit, flags, nullptr, nullptr,
                       &startup, &process))
      return true;
    if (GetLastError() != ERROR_INTERNAL_ERROR) return false;
  }
  return false;
}

}  // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::wstring>& arguments)
    : job_(CreateJobObjectW(nullptr, nullptr)) {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (job_) SetInformationJobObject(job_.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
  HANDLE outWrite = nullptr, errWrite = nullptr;
  pipeForChild(out_, outWrite);
  pipeForChild(err_, errWrite);
  // The write ends belong to the child once it started; the parent's copies go at once.
  const File outWriteEnd(outWrite), errWriteEnd(errWrite);
  std::wstring commandLine = L"\"" + program.wstring() + L"\"";
  for (const auto& argument : arguments) commandLine += L" \"" + argument + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION process{};
  if (out_ && err_ &&
      createProcess(commandLine, true, CREATE_SUSPENDED | CREATE_NO_WINDOW, startup, process)) {
    const File thread(process.hThread);
    process_.reset(process.hProcess);
    if (job_) AssignProcessToJobObject(job_.get(), process.hProcess);
    ResumeThread(process.hThread);
  } else {
    // Said in the outcome, so that a test whose child never ran tells why.
    outcome_.err = "CreateProcessW failed with error " + std::to_string(GetLastError());
  }
  outReader_ = std::thread([this] { drain(out_.get(), outcome_.out); });
  errReader_ = std::thread([this] { drain(err_.get(), outcome_.err); });
}

ChildProcess::~ChildProcess() {
  kill();
  finish();
}

// Polls instead of blocking in ReadFile: Wine's own processes that a child starts (explorer.exe
// for its desktop, services) inherit the child's output pipe and keep it open after the child has
// exited, so the end of the pipe may never come. Once the child has exited, everything it wrote is
// in the pipe, and an empty pipe is the end.
void ChildProcess::drain(HANDLE pipe, std::string& text) {
  char buffer[65536];
  bool exited = false;
  while (pipe) {
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return;
    if (available == 0) {
      if (exited) return;
      exited = !process_ || WaitForSingleObject(process_.get(), 5) == WAIT_OBJECT_0;
      continue;
    }
    DWORD read = 0;
    if (!ReadFile(pipe, buffer, std::min<DWORD>(available, sizeof buffer), &read, nullptr) || read == 0)
      return;
    const std::lock_guard lock(mutex_);
    text.append(buffer, read);
  }
}

bool ChildProcess::waitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    {
      const std::lock_guard lock(mutex_);
      if (outcome_.out.find(text) != std::string::npos) return true;
    }
    if (!process_ || WaitForSingleObject(process_.get(), 1) == WAIT_OBJECT_0) {
      if (outReader_.joinable()) outReader_.join();
      const std::lock_guard lock(mutex_);
      return outcome_.out.find(text) != std::string::npos;
    }
  }
  return false;
}

Outcome ChildProcess::finish() {
  if (process_ && WaitForSingleObject(process_.get(), 180000) == WAIT_OBJECT_0)
    GetExitCodeProcess(process_.get(), &outcome_.code);
  else
    kill();
  if (outReader_.joinable()) outReader_.join();
  if (errReader_.joinable()) errReader_.join();
  const std::lock_guard lock(mutex_);
  return outcome_;
}

void ChildProcess::kill() {
  if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_.get(), 1);
    WaitForSingleObject(process_.get(), 10000);
  }
}

std::filesystem::path testHelpers() {
  // Test programs live one folder below build/tests, in the folder that mirrors their sources.
  return std::filesystem::path(executablePath()).parent_path().parent_path();
}

std::filesystem::path purrnoteExecutable() {
  return testHelpers().parent_path() / L"app" / L"Purrnote.exe";
}

File startProgram(const std::filesystem::path& program, const std::wstring& arguments) {
  std::wstring commandLine = L"\"" + program.wstring() + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!createProcess(commandLine, false, 0, startup, process)) return File();
  const File thread(process.hThread);
  return File(process.hProcess);
}

OtherProcessHold::OtherProcessHold(const std::filesystem::path& path, DWORD share,
                                   std::chrono::milliseconds duration, bool writing)
    : holder_(testHelpers() / L"hold_open.exe",
              writing ? std::vector<std::wstring>{path.wstring(), std::to_wstring(share),
                                                  std::to_wstring(duration.count()), L"write"}
                      : std::vector<std::wstring>{path.wstring(), std::to_wstring(share),
                                                  std::to_wstring(duration.count())}) {
  held_ = holder_.waitForOutput("held");
}

std::vector<RunningProcess> runningProcesses(DWORD access) {
  std::vector<RunningProcess> found;
  const File snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return found;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    File process(OpenProcess(access | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
    std::vector<wchar_t> image(32768);
    auto length = static_cast<DWORD>(image.size());
    if (!process || !QueryFullProcessImageNameW(process.get(), 0, image.data(), &length)) continue;
    // A start time that cannot be read stays zero: the process counts as older than any moment.
    FILETIME created{}, exited{}, kernel{}, user{};
    GetProcessTimes(process.get(), &created, &exited, &kernel, &user);
    found.push_back({std::move(process), std::filesystem::path(std::wstring(image.data(), length)), created});
  }
  return found;
}

}  // namespace purrnote::testing
