// The engine the executable carries, unpacked into its own folder: published whole, checked on
// every start, a changed or missing file put back from the packed copy, files held against change
// while in use, damaged packed bytes refused, and other builds' folders removed.
#include <gtest/gtest.h>

#include <windows.h>

#include <zlib.h>

#include <fstream>
#include <iterator>
#include <random>

#include "foundation/handles.h"
#include "tests/support/wine.h"
#include "transcription/engine_unpack.h"

namespace purrnote {
namespace {

std::string gzipped(const std::string& bytes) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void writeAll(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

Digest digestOf(const std::string& bytes) {
  SHA256 hash;
  hash.update(bytes);
  return hash.finish();
}

std::string failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

// Two engine files: one large enough to unpack in several steps, one small.
struct PackedFiles {
  std::vector<std::string> plain;
  std::vector<std::string> packed;
  std::vector<PackedEngineFile> files;

  PackedFiles() {
    std::mt19937 random(7);
    std::string large(3 << 20, '\0');
    // Half random, half repeated: the compressed form is still several megabytes.
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i % 2 ? random() : i / 4096);
    plain = {large, "MZ a small backend"};
    for (const std::string& bytes : plain) packed.push_back(gzipped(bytes));
    const std::wstring names[] = {L"ggml-base.dll", L"ggml-cpu-x64.dll"};
    for (std::size_t i = 0; i < plain.size(); ++i)
      files.push_back({names[i], std::as_bytes(std::span(packed[i].data(), packed[i].size())),
                       plain[i].size(), digestOf(plain[i])});
  }
};

std::vector<std::wstring> entriesOf(const std::filesystem::path& folder) {
  std::vector<std::wstring> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(EngineUnpack, AFirstStartPublishesTheWholeFolderAndHoldsItsFiles) {
  const testing::ScratchFolder scratch;
  const PackedFiles packed;
  const std::filesystem::path root = scratch / L"Engine";
  {
    const UnpackedEngine engine = unpackEngine(root, L"68-0123456789abcdef", packed.files);
    EXPECT_EQ(entriesOf(root), std::vector<std::wstring>{L"68-0123456789abcdef"})
        << "no unpacking folder left";
    EXPECT_EQ(engine.files.names, (std::vector<std::wstring>{L"ggml-base.dll", L"ggml-cpu-x64.dll"}));
    for (std::size_t i = 0; i < packed.plain.size(); ++i)
      EXPECT_EQ(readAll(engine.files.folder / engine.files.names[i]), packed.plain[i]);
    // Held: readable and loadable by others, but nobody changes, renames or deletes a checked file.
    const std::filesystem::path file = engine.files.folder / L"ggml-cpu-x64.dll";
    EXPECT_FALSE(
        File(CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, 0, nullptr)));
    EXPECT_FALSE(DeleteFileW(file.c_str()));
    EXPECT_FALSE(MoveFileExW(file.c_str(), (engine.files.folder / L"moved.dll").c_str(), 0));
    EXPECT_TRUE(
        File(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)));
    // A second process of the same build checks the same files while the first holds them.
    const UnpackedEngine second = unpackEngine(root, L"68-0123456789abcdef", packed.files);
    EXPECT_EQ(second.files.folder, engine.files.folder);
  }
  // Released with the engine.
  EXPECT_TRUE(DeleteFileW((root / L"68-0123456789abcdef" / L"ggml-cpu-x64.dll").c_str()));
}

TEST(EngineUnpack, AFileChangedOrLostAfterUnpackingIsPutBackBeforeUse) {
  const testing::ScratchFolder scratch;
  const PackedFiles packed;
  const std::filesystem::path root = scratch / L"Engine";
  const std::filesystem::path folder = unpackEngine(root, L"68-a", packed.files).files.folder;
  struct Case {
    const char* what;
    std::function<void()> damage;
  };
  const Case cases[] = {
      {"one byte changed",
       [&] {
         std::string bytes = readAll(folder / L"ggml-base.dll");
         bytes[bytes.size() / 2] ^= 1;
         writeAll(folder / L"ggml-base.dll", bytes);
       }},
      {"same length, other bytes", [&] { writeAll(folder / L"ggml-cpu-x64.dll", "MZ a SMALL backend"); }},
      {"cut short", [&] { writeAll(folder / L"ggml-base.dll", packed.plain[0].substr(0, 1000)); }},
      {"deleted", [&] { std::filesystem::remove(folder / L"ggml-cpu-x64.dll"); }},
  };
  for (const Case& c : cases) {
    c.damage();
    const UnpackedEngine engine = unpackEngine(root, L"68-a", packed.files);
    EXPECT_EQ(engine.files.folder, folder) << c.what;
    EXPECT_EQ(readAll(folder / L"ggml-base.dll"), packed.plain[0]) << c.what;
    EXPECT_EQ(readAll(folder / L"ggml-cpu-x64.dll"), packed.plain[1]) << c.what;
    EXPECT_EQ(entriesOf(folder), (std::vector<std::wstring>{L"ggml-base.dll", L"ggml-cpu-x64.dll"}))
        << c.what;
  }
  // A file planted beside the engine's own is never offered for loading.
  writeAll(folder / L"ggml-cpu-planted.dll", "MZ");
  EXPECT_EQ(unpackEngine(root, L"68-a", packed.files).files.names.size(), 2u);
}

TEST(EngineUnpack, PackedBytesThatDoNotGiveTheAnnouncedFileAreRefusedAndLeaveNothing) {
  const PackedFiles good;
  struct Case {
    const char* what;
    std::function<void(std::vector<PackedEngineFile>&, std::string&)> spoil;
  };
  const Case cases[] = {
      {"digest of other bytes", [](auto& files, auto&) { files[1].digest[0] ^= 1; }},
      {"longer than announced", [](auto& files, auto&) { files[0].size -= 1; }},
      {"shorter than announced", [](auto& files, auto&) { files[1].size += 1; }},
      {"compressed stream cut",
       [](auto& files, auto&) { files[0].packed = files[0].packed.first(files[0].packed.size() / 2); }},
      {"a bit flipped in the stream",
       [](auto& files, std::string& copy) {
         copy.assign(reinterpret_cast<const char*>(files[0].packed.data()), files[0].packed.size());
         copy[copy.size() / 3] ^= 0x10;
         files[0].packed = std::as_bytes(std::span(copy.data(), copy.size()));
       }},
  };
  for (const Case& c : cases) {
    const testing::ScratchFolder scratch;
    std::vector<PackedEngineFile> files = good.files;
    std::string copy;
    c.spoil(files, copy);
    EXPECT_EQ(failureOf([&] { unpackEngine(scratch / L"Engine", L"68-b", files); }),
              "Модуль распознавания повреждён.")
        << c.what;
    EXPECT_TRUE(entriesOf(scratch / L"Engine").empty()) << c.what;
  }
}

TEST(EngineUnpack, OtherBuildsFoldersAreRemovedUnlessInUse) {
  const testing::ScratchFolder scratch;
  const PackedFiles packed;
  const std::filesystem::path root = scratch / L"Engine";
  unpackEngine(root, L"66-old", packed.files);
  std::filesystem::create_directory(root / L"67-interrupted.partial-1");
  writeAll(root / L"67-interrupted.partial-1" / L"ggml-base.dll", "half");
  const UnpackedEngine running = unpackEngine(root, L"67-running", packed.files);
  const UnpackedEngine current = unpackEngine(root, L"68-current", packed.files);
  discardOtherEngines(root, L"68-current");
  // The folder of a build still running keeps the files it holds.
  EXPECT_EQ(entriesOf(root), (std::vector<std::wstring>{L"67-running", L"68-current"}));
  EXPECT_EQ(entriesOf(root / L"67-running").size(), 2u);
  EXPECT_EQ(readAll(root / L"68-current" / L"ggml-base.dll"), packed.plain[0]);
}

}  // namespace
}  // namespace purrnote
