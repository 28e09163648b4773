// A tiny COM class for the platform tests: a class factory whose instances count themselves.
// The tests register one in the process; the test server module serves another.
#pragma once

#include <windows.h>

#include <atomic>

namespace posixwin_test {

// The classes the test server module serves: the first is registered by each registry test in a
// folder of its own, the second by the build in the registry folder beside the layer.
inline constexpr CLSID kServerClsid = {0x5A1F3C0E, 0x7D2B, 0x4E61, {0x9C, 0x3A, 0x1B, 0x44, 0x0D, 0x8E, 0x72, 0x6F}};
inline constexpr CLSID kBuiltClsid = {0x5A1F3C0F, 0x7D2B, 0x4E61, {0x9C, 0x3A, 0x1B, 0x44, 0x0D, 0x8E, 0x72, 0x6F}};

class TestObject final : public IUnknown {
 public:
  explicit TestObject(std::atomic<int>* live) : live_(live) { ++*live_; }
  TestObject(const TestObject&) = delete;
  TestObject& operator=(const TestObject&) = delete;

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (riid != IID_IUnknown) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    *object = static_cast<IUnknown*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 private:
  ~TestObject() { --*live_; }

  std::atomic<int>* live_;
  std::atomic<ULONG> refs_{1};
};

// Lives as long as its owner: the count of references tells the tests what the layer holds.
class TestFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (riid != IID_IUnknown && riid != IID_IClassFactory) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    *object = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override { return --refs_; }

  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    auto* instance = new TestObject(&live_);
    const HRESULT hr = instance->QueryInterface(riid, object);
    instance->Release();
    return hr;
  }
  HRESULT LockServer(BOOL lock) override {
    locks_ += lock ? 1 : -1;
    return S_OK;
  }

  ULONG refs() const { return refs_; }
  int live() const { return live_; }
  // Whether nothing made by or held on this factory is outstanding beyond its owner's reference.
  bool idle() const { return refs_ == 1 && live_ == 0 && locks_ == 0; }

 private:
  std::atomic<ULONG> refs_{1};  // the owner's
  std::atomic<int> live_{0};
  std::atomic<int> locks_{0};
};

}  // namespace posixwin_test
