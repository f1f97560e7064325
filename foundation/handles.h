// Owners of Windows handles, COM interfaces and per-thread scopes: one non-copyable type per kind,
// movable where a handle can change hands, released on destruction.
#pragma once

#include <windows.h>
#include <avrt.h>
#include <objbase.h>
#include <unknwn.h>

#include <utility>

namespace purrnote {

// A handle of one kind; Traits name its type, its invalid value and its closer.
template <class Traits>
class ScopedHandle {
 public:
  using Handle = typename Traits::Handle;

  ScopedHandle() = default;
  explicit ScopedHandle(Handle handle) : handle_(handle) {}
  ~ScopedHandle() { reset(); }
  ScopedHandle(ScopedHandle&& other) noexcept : handle_(other.release()) {}
  ScopedHandle& operator=(ScopedHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;

  Handle get() const { return handle_; }
  bool valid() const { return Traits::valid(handle_); }
  explicit operator bool() const { return valid(); }
  Handle release() { return std::exchange(handle_, Traits::invalid()); }
  void reset(Handle handle = Traits::invalid()) {
    if (valid()) Traits::close(handle_);
    handle_ = handle;
  }
  // For functions that hand out a new handle through an out parameter.
  Handle* put() {
    reset();
    return &handle_;
  }

 private:
  Handle handle_ = Traits::invalid();
};

// Kernel handles: CreateFileW fails with INVALID_HANDLE_VALUE, CreateEventW, CreateThread,
// CreateJobObjectW and OpenProcess with null; neither is ever closed.
struct KernelHandleTraits {
  using Handle = HANDLE;
  static Handle invalid() { return INVALID_HANDLE_VALUE; }
  static bool valid(Handle handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
  static void close(Handle handle) { CloseHandle(handle); }
};
using File = ScopedHandle<KernelHandleTraits>;

// Directory searches of FindFirstFileExW.
struct FindHandleTraits {
  using Handle = HANDLE;
  static Handle invalid() { return INVALID_HANDLE_VALUE; }
  static bool valid(Handle handle) { return handle != INVALID_HANDLE_VALUE; }
  static void close(Handle handle) { FindClose(handle); }
};
using FindHandle = ScopedHandle<FindHandleTraits>;

// Opened or created registry keys; the predefined roots are never owned.
struct RegistryKeyTraits {
  using Handle = HKEY;
  static Handle invalid() { return nullptr; }
  static bool valid(Handle handle) { return handle != nullptr; }
  static void close(Handle handle) { RegCloseKey(handle); }
};
using RegistryKey = ScopedHandle<RegistryKeyTraits>;

// Memory that a COM or shell function hands out for CoTaskMemFree.
template <class T>
struct CoTaskMemTraits {
  using Handle = T*;
  static Handle invalid() { return nullptr; }
  static bool valid(Handle pointer) { return pointer != nullptr; }
  static void close(Handle pointer) { CoTaskMemFree(pointer); }
};
template <class T>
using CoTaskMem = ScopedHandle<CoTaskMemTraits<T>>;

// Loaded DLLs; release() keeps one loaded for the rest of the process.
struct ModuleTraits {
  using Handle = HMODULE;
  static Handle invalid() { return nullptr; }
  static bool valid(Handle handle) { return handle != nullptr; }
  static void close(Handle handle) { FreeLibrary(handle); }
};
using Module = ScopedHandle<ModuleTraits>;

// GDI objects that the program creates (brushes, fonts, bitmaps); stock objects are never owned.
// One traits type per kind, so that a brush cannot be handed where a font is owned.
template <class GdiHandle>
struct GdiObjectTraits {
  using Handle = GdiHandle;
  static Handle invalid() { return nullptr; }
  static bool valid(Handle handle) { return handle != nullptr; }
  static void close(Handle handle) { DeleteObject(handle); }
};
using Brush = ScopedHandle<GdiObjectTraits<HBRUSH>>;
using Font = ScopedHandle<GdiObjectTraits<HFONT>>;
using Bitmap = ScopedHandle<GdiObjectTraits<HBITMAP>>;

// Memory device contexts of CreateCompatibleDC.
struct MemoryDcTraits {
  using Handle = HDC;
  static Handle invalid() { return nullptr; }
  static bool valid(Handle handle) { return handle != nullptr; }
  static void close(Handle handle) { DeleteDC(handle); }
};
using MemoryDc = ScopedHandle<MemoryDcTraits>;

// An object selected into a device context for a scope; the object it replaced is selected
// back when the scope ends, before either of them is deleted. Bound to its scope, so neither
// copied nor moved.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~SelectedObject() {
    if (previous_ && previous_ != HGDI_ERROR) SelectObject(dc_, previous_);
  }
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;

 private:
  const HDC dc_;
  const HGDIOBJ previous_;
};

template <class Interface>
class Com {
 public:
  Com() = default;
  explicit Com(Interface* pointer) : pointer_(pointer) {}
  ~Com() { reset(); }
  Com(Com&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  Com& operator=(Com&& other) noexcept {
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
    reset();
    return &pointer_;
  }
  void** putVoid() { return reinterpret_cast<void**>(put()); }
  void reset() {
    if (pointer_) std::exchange(pointer_, nullptr)->Release();
  }

 private:
  Interface* pointer_ = nullptr;
};

// The calling thread's membership of a COM apartment, left when the scope ends. Bound to its
// thread, so neither copied nor moved.
class ComApartment {
 public:
  explicit ComApartment(DWORD model) : status_(CoInitializeEx(nullptr, model)) {}
  ~ComApartment() {
    if (SUCCEEDED(status_)) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

  // S_OK, S_FALSE (already in that apartment) or the failure, such as RPC_E_CHANGED_MODE.
  HRESULT status() const { return status_; }
  bool entered() const { return SUCCEEDED(status_); }

 private:
  const HRESULT status_;
};

// The calling thread as a multimedia task of the given class ("Audio"), reverted when the scope
// ends; without the service the thread just runs at its normal priority.
class MultimediaTask {
 public:
  explicit MultimediaTask(const wchar_t* task) : handle_(AvSetMmThreadCharacteristicsW(task, &index_)) {}
  ~MultimediaTask() {
    if (handle_) AvRevertMmThreadCharacteristics(handle_);
  }
  MultimediaTask(const MultimediaTask&) = delete;
  MultimediaTask& operator=(const MultimediaTask&) = delete;

  bool entered() const { return handle_ != nullptr; }

 private:
  DWORD index_ = 0;
  const HANDLE handle_;
};

}  // namespace purrnote
