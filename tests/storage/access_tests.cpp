#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include "storage/access.h"
#include "storage/files.h"
#include "foundation/text.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

std::wstring sidText(PSID sid) {
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return L"";
  std::wstring result(text);
  LocalFree(text);
  return result;
}

// Checks that a descriptor names the user as owner and has a protected DACL with one
// entry: the user, generic-all (or its mapped file rights), inherited by files and folders.
void expectOwnerOnly(PSECURITY_DESCRIPTOR descriptor, PSID owner, PACL dacl, ACCESS_MASK allAccess) {
  const std::wstring user = currentUserSid();
  EXPECT_EQ(sidText(owner), user);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
  EXPECT_TRUE(control & SE_DACL_PROTECTED);
  ASSERT_NE(dacl, nullptr);
  ASSERT_EQ(dacl->AceCount, 1);
  void* rawAce = nullptr;
  ASSERT_TRUE(GetAce(dacl, 0, &rawAce));
  const auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(rawAce);
  EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
  EXPECT_EQ(ace->Header.AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE),
            OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
  EXPECT_EQ(ace->Mask, allAccess);
  EXPECT_EQ(sidText(const_cast<DWORD*>(&ace->SidStart)), user);
}

TEST(Access, BuildsAnOwnerOnlyProtectedDescriptor) {
  const std::wstring user = currentUserSid();
  ASSERT_EQ(user.rfind(L"S-1-5-", 0), 0u) << utf8(user);
  Access access;
  EXPECT_EQ(access.descriptorText(), L"O:" + user + L"D:P(A;OICI;GA;;;" + user + L")");
  SECURITY_ATTRIBUTES* attributes = access.attributes();
  EXPECT_EQ(attributes->nLength, 24u);
  EXPECT_FALSE(attributes->bInheritHandle);

  PSECURITY_DESCRIPTOR descriptor = attributes->lpSecurityDescriptor;
  PSID owner = nullptr;
  BOOL defaulted = FALSE, present = FALSE;
  PACL dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorOwner(descriptor, &owner, &defaulted));
  ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
  EXPECT_TRUE(present);
  expectOwnerOnly(descriptor, owner, dacl, GENERIC_ALL);
}

TEST(Access, NewFilesCarryTheOwnerOnlyDescriptor) {
  PURRNOTE_SKIP_UNDER_WINE("Wine does not store security descriptors on files");
  const testing::ScratchFolder folder;
  const auto path = folder / L"private.txt";
  writeText(path, "secret");
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const File file(CreateFileW(path.c_str(), READ_CONTROL, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(file.valid());
  ASSERT_EQ(GetSecurityInfo(file.get(), SE_FILE_OBJECT,
                            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr, &dacl,
                            nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  expectOwnerOnly(descriptor, owner, dacl, FILE_ALL_ACCESS);
  LocalFree(descriptor);
}

}  // namespace
}  // namespace purrnote
