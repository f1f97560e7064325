// Folder links made through the system or, under Wine, through the host's ln and rm.
#include "tests/support/directory_link.h"

#include <windows.h>

#include <string>

#include "foundation/text.h"
#include "tests/support/child_process.h"
#include "tests/support/wine.h"

namespace purrnote::testing {

namespace {

// The host's own (Unix) path of a Windows path (kernel32's wine_get_unix_file_name); empty if it has none.
std::string unixPath(const std::filesystem::path& path) {
  using Convert = char* (*)(const wchar_t*);
  const auto convert = reinterpret_cast<Convert>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  char* converted = convert ? convert(path.c_str()) : nullptr;
  if (!converted) return {};
  std::string text(converted);
  HeapFree(GetProcessHeap(), 0, converted);
  return text;
}

bool hostCommand(const std::vector<std::wstring>& command) {
  std::vector<std::wstring> arguments{L"/wait", L"/unix"};
  arguments.insert(arguments.end(), command.begin(), command.end());
  ChildProcess child(L"C:\\windows\\system32\\start.exe", arguments);
  return child.started() && child.finish().code == 0;
}

}  // namespace

DirectoryLink::DirectoryLink(const std::filesystem::path& link, const std::filesystem::path& target)
    : link_(link) {
  if (runningUnderWine()) {
    const std::string from = unixPath(target), to = unixPath(link.parent_path());
    made_ = !from.empty() && !to.empty() &&
            hostCommand({L"/bin/ln", L"-sT", utf16(from), utf16(to + "/" + utf8(link.filename().wstring()))});
  } else {
    made_ = CreateSymbolicLinkW(link.c_str(), target.c_str(),
                                SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  }
}

DirectoryLink::~DirectoryLink() {
  if (!made_) return;
  if (runningUnderWine()) {
    const std::string parent = unixPath(link_.parent_path());
    if (!parent.empty())
      hostCommand({L"/bin/rm", L"-f", utf16(parent + "/" + utf8(link_.filename().wstring()))});
  } else {
    RemoveDirectoryW(link_.c_str());
  }
}

}  // namespace purrnote::testing
