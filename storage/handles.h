// Owners of Windows handles and COM interfaces: move-only, released on destruction.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <utility>

namespace purrnote {

// Owns one kernel handle; a move leaves the source empty, so the handle is closed once. Null and
// INVALID_HANDLE_VALUE both count as empty because Win32 functions differ: CreateFileW fails with
// the latter, many others with null.
class File {
 public:
  File() = default;
  explicit File(HANDLE handle) : handle_(handle) {}
  ~File() { reset(); }
  File(File&& other) noexcept : handle_(other.release()) {}
  File& operator=(File&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  explicit operator bool() const { return valid(); }
  // Gives up ownership: closing the returned handle is now the caller's duty.
  HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
  // The old handle is closed before the new one is stored, so never pass the handle already held:
  // it would be kept after closing.
  void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (valid()) CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// A loaded DLL; release() keeps it loaded for the rest of the process.
class Module {
 public:
  Module() = default;
  explicit Module(HMODULE module) : module_(module) {}
  ~Module() { reset(); }
  Module(Module&& other) noexcept : module_(other.release()) {}
  Module& operator=(Module&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  HMODULE get() const { return module_; }
  explicit operator bool() const { return module_ != nullptr; }
  HMODULE release() { return std::exchange(module_, nullptr); }
  // Dropping the last reference unloads the library, so function pointers taken from it must not
  // be used afterwards.
  void reset(HMODULE module = nullptr) {
    if (module_) FreeLibrary(module_);
    module_ = module;
  }

 private:
  HMODULE module_ = nullptr;
};

// Owns one COM reference. The constructor takes over a reference the caller already has and adds
// none; get() and operator-> lend the pointer without AddRef.
template <class Interface>
class Com {
 public:
  Com() = default;
  explicit Com(Interface* pointer) : pointer_(pointer) {}
  ~Com() { reset(); }
  Com(Com&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  Com& operator=(Com&& other) noexcept {
    // Without this test a self-move would release the reference and end up empty.
    if (this != &other) {
      reset();
      pointer_ = std::exchange(other.pointer_, nullptr);
    }
    return *this;
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;

  Interface* get() const { return pointer_; }
  Interface* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  // For functions that hand out a new reference through an out parameter.
  Interface** put() {
    // The callee overwrites the pointer without releasing it, so the old reference has to go
    // first.
    reset();
    return &pointer_;
  }
  void** putVoid() { return reinterpret_cast<void**>(put()); }
  void reset() {
    // The member is nulled before Release runs, so code reached from Release already finds it
    // empty.
    if (pointer_) std::exchange(pointer_, nullptr)->Release();
  }

 private:
  Interface* pointer_ = nullptr;
};

}  // namespace purrnote
