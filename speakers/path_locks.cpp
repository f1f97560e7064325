#include "speakers/path_locks.h"

#include <windows.h>
#include <aclapi.h>

#include <memory>
#include <vector>

#include "speakers/path_checks.h"
#include "foundation/errors.h"
#include "storage/files.h"

namespace purrnote {

namespace {

struct LocalFreeDeleter {
  void operator()(void* memory) const { LocalFree(memory); }
};

}  // namespace

OwnerFactsReader readOwnerFacts = systemOwnerFacts;

OwnerFacts systemOwnerFacts(HANDLE object, bool directory, DWORD links) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                      nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
    fail("Не удалось проверить доступ к голосовым профилям.");
  const std::unique_ptr<void, LocalFreeDeleter> heldDescriptor(descriptor);

  HANDLE rawToken = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken))
    failWithLastError("Не удалось проверить владельца профилей.");
  const File token(rawToken);
  DWORD size = 0;
  // The first call only asks for the size of the user record.
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  const bool userRead =
      size > 0 && GetTokenInformation(token.get(), TokenUser, user.data(), size, &size) != 0;
  const PSID userSid = userRead ? reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid : nullptr;

  OwnerFacts facts;
  facts.userRead = userRead;
  facts.ownerIsUser = userRead && owner && EqualSid(owner, userSid);
  facts.directory = directory;
  facts.links = links;
  facts.daclPresent = dacl != nullptr;
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    AccessEntry entry;
    entry.read = GetAce(dacl, i, &ace) != 0;
    if (entry.read) {
      const auto* header = static_cast<const ACE_HEADER*>(ace);
      entry.allowed = header->AceType == ACCESS_ALLOWED_ACE_TYPE;
      entry.ownerSid =
          entry.allowed && owner &&
          EqualSid(reinterpret_cast<PSID>(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart), owner);
    }
    facts.entries.push_back(entry);
  }
  return facts;
}

File lockPath(const std::filesystem::path& path, PathKind kind, OwnerCheck ownerCheck) {
  const bool directory = kind == PathKind::directory;
  DWORD access = directory ? FILE_READ_ATTRIBUTES : GENERIC_READ;
  if (ownerCheck == OwnerCheck::yes) access |= READ_CONTROL;
  // Never FILE_SHARE_DELETE: while the lock is held nobody can move or delete the path.
  const DWORD share = directory ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ;
  const DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT | (directory ? FILE_FLAG_BACKUP_SEMANTICS : 0);
  File handle(CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, flags, nullptr));
  BY_HANDLE_FILE_INFORMATION information{};
  if (!handle || !GetFileInformationByHandle(handle.get(), &information) ||
      !pathAccepted((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || listedAsLink(path),
                    information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, directory))
    fail(speakerPathUnavailable);
  if (ownerCheck == OwnerCheck::yes) {
    const std::string refusal =
        ownerRefusal(readOwnerFacts(handle.get(), directory, information.nNumberOfLinks));
    if (!refusal.empty()) fail(refusal);
  }
  return handle;
}

bool missing(const std::filesystem::path& path) {
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  return notFound(GetLastError());
}

File lockDirectory(const std::filesystem::path& path, OwnerCheck ownerCheck) {
  if (missing(path)) {
    try {
      privateDirectory(path);
    } catch (const std::exception&) {
      if (missing(path)) throw;
    }
  }
  return lockPath(path, PathKind::directory, ownerCheck);
}

}  // namespace purrnote
