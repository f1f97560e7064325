#include <gtest/gtest.h>

#include <type_traits>

#include "foundation/errors.h"
#include "storage/files.h"
#include "foundation/handles.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

using testing::ScratchFolder;

template <class Owner>
constexpr bool moveOnly =
    !std::is_copy_constructible_v<Owner> && !std::is_copy_assignable_v<Owner> &&
    std::is_nothrow_move_constructible_v<Owner> && std::is_nothrow_move_assignable_v<Owner>;
static_assert(moveOnly<File> && moveOnly<FindHandle> && moveOnly<RegistryKey> &&
              moveOnly<CoTaskMem<wchar_t>>);
static_assert(moveOnly<Brush> && moveOnly<Font> && moveOnly<Bitmap> && moveOnly<MemoryDc>);
// One owner per kind: a brush's owner cannot take a font.
static_assert(!std::is_constructible_v<Brush, HFONT> && !std::is_constructible_v<Font, HBRUSH>);
// Thread-bound scopes can be neither copied nor moved.
static_assert(!std::is_copy_constructible_v<ComApartment> && !std::is_move_constructible_v<ComApartment>);
static_assert(!std::is_copy_constructible_v<MultimediaTask> && !std::is_move_constructible_v<MultimediaTask>);
static_assert(!std::is_copy_constructible_v<SelectedObject> && !std::is_move_constructible_v<SelectedObject>);

bool open(HANDLE handle) {
  DWORD flags = 0;
  return GetHandleInformation(handle, &flags) != 0;
}

TEST(Owners, KernelHandlesCloseOnceAndMoveWithTheirOwner) {
  const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  {
    File first(event);
    EXPECT_TRUE(first.valid());
    File second(std::move(first));
    EXPECT_FALSE(first.valid());
    EXPECT_EQ(second.get(), event);
    File third;
    third = std::move(second);
    EXPECT_TRUE(open(event));
  }
  EXPECT_FALSE(open(event)) << "closed when the last owner went";
  // Neither failure value of the kernel's functions is ever closed.
  EXPECT_FALSE(File(nullptr).valid());
  EXPECT_FALSE(File(INVALID_HANDLE_VALUE).valid());

  const HANDLE kept = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  File releasing(kept);
  EXPECT_EQ(releasing.release(), kept);
  EXPECT_FALSE(releasing.valid());
  EXPECT_TRUE(open(kept));
  File(kept).reset();
  EXPECT_FALSE(open(kept));
}

TEST(Owners, FindHandlesEndTheirSearch) {
  const ScratchFolder folder;
  testing::writeAll(folder / L"a.txt", "a");
  WIN32_FIND_DATAW entry{};
  FindHandle find(FindFirstFileW((folder / L"*.txt").c_str(), &entry));
  ASSERT_TRUE(find);
  FindHandle moved(std::move(find));
  EXPECT_FALSE(find);
  EXPECT_FALSE(FindHandle(FindFirstFileW((folder / L"*.none").c_str(), &entry)));
}

TEST(Owners, RegistryKeysAndTaskMemoryAreReleasedByTheirOwners) {
  RegistryKey key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, key.put()), ERROR_SUCCESS);
  EXPECT_TRUE(key);
  DWORD subkeys = 0;
  EXPECT_EQ(RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  const HKEY raw = key.get();
  key.reset();
  EXPECT_NE(RegQueryInfoKeyW(raw, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr),
            ERROR_SUCCESS)
      << "the key was closed";

  CoTaskMem<wchar_t> text(static_cast<wchar_t*>(CoTaskMemAlloc(8 * sizeof(wchar_t))));
  ASSERT_TRUE(text);
  CoTaskMem<wchar_t> other = std::move(text);
  EXPECT_FALSE(text);
  EXPECT_TRUE(other);
}

TEST(Owners, GdiObjectsAreDeletedOnceByTheirLastOwner) {
  const HBRUSH raw = CreateSolidBrush(RGB(10, 20, 30));
  ASSERT_NE(raw, nullptr);
  {
    Brush brush(raw);
    Brush moved(std::move(brush));
    EXPECT_FALSE(brush);
    EXPECT_EQ(GetObjectType(raw), static_cast<DWORD>(OBJ_BRUSH)) << "the move deleted nothing";
  }
  EXPECT_EQ(GetObjectType(raw), 0u) << "the brush was deleted";

  const HDC memory = CreateCompatibleDC(nullptr);
  ASSERT_NE(memory, nullptr);
  { const MemoryDc dc(memory); }
  EXPECT_EQ(GetObjectType(memory), 0u) << "the memory DC was deleted";
}

TEST(Owners, SelectedObjectPutsBackWhatItReplaced) {
  const MemoryDc dc(CreateCompatibleDC(nullptr));
  ASSERT_TRUE(dc);
  const Bitmap bitmap(CreateCompatibleBitmap(dc.get(), 4, 4));
  ASSERT_TRUE(bitmap);
  const HGDIOBJ before = GetCurrentObject(dc.get(), OBJ_BITMAP);
  ASSERT_NE(before, static_cast<HGDIOBJ>(bitmap.get()));
  {
    const SelectedObject selected(dc.get(), bitmap.get());
    EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BITMAP), static_cast<HGDIOBJ>(bitmap.get()));
  }
  EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BITMAP), before);
}

TEST(Owners, ComApartmentIsLeftWhenItsScopeEnds) {
  {
    const ComApartment apartment(COINIT_MULTITHREADED);
    ASSERT_TRUE(apartment.entered());
    // Entering again counts, and the other model is refused while inside.
    const ComApartment again(COINIT_MULTITHREADED);
    EXPECT_EQ(again.status(), S_FALSE);
    const ComApartment other(COINIT_APARTMENTTHREADED);
    EXPECT_EQ(other.status(), RPC_E_CHANGED_MODE);
    EXPECT_FALSE(other.entered());
  }
  // Both entries were left: the thread may now choose the other model.
  const ComApartment single(COINIT_APARTMENTTHREADED);
  EXPECT_EQ(single.status(), S_OK);
}

TEST(Failures, KeepTheirCauseBesideTheSentence) {
  const ScratchFolder folder;
  testing::writeAll(folder / L"есть.txt", "x");
  try {
    newPrivateFile(folder / L"есть.txt", 0);
    FAIL() << "an existing file was opened";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "Не удалось создать новый файл Purrnote.");
    EXPECT_EQ(failure.code(), ERROR_FILE_EXISTS);
  }
  try {
    require(E_ACCESSDENIED, "Нет доступа.");
    FAIL() << "a failed status passed";
  } catch (const std::exception& error) {
    EXPECT_STREQ(error.what(), "Нет доступа.");
    EXPECT_EQ(failureCode(error), E_ACCESSDENIED);
  }
  EXPECT_NO_THROW(require(S_FALSE, "Нет доступа."));
  EXPECT_EQ(failureCode(std::runtime_error("другое")), 0);
}

}  // namespace
}  // namespace purrnote
