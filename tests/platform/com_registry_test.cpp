// Loading in-process servers named by registration files.
#include "test_factory.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using posixwin_test::kServerClsid;

constexpr char kServerFile[] = "{5A1F3C0E-7D2B-4E61-9C3A-1B440D8E726F}";

// A registration folder of its own, searched through POSIXWIN_COMREG_PATH.
class ComRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "posixwin-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    registry_ = root_ / "comreg";
    fs::create_directory(registry_);
    setenv("POSIXWIN_COMREG_PATH", ("/nonexistent:" + registry_.string()).c_str(), 1);
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  }
  void TearDown() override {
    CoUninitialize();
    unsetenv("POSIXWIN_COMREG_PATH");
    fs::remove_all(root_);
  }

  void Register(const std::string& module) const { std::ofstream(registry_ / kServerFile) << module << "\n"; }

  HRESULT GetServerFactory(IClassFactory** factory, DWORD context = CLSCTX_INPROC_SERVER) const {
    return CoGetClassObject(kServerClsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(factory));
  }

  fs::path root_;
  fs::path registry_;
};

// Whether the test server is mapped into the process.
bool ServerLoaded() {
  void* handle = dlopen(fs::canonical(TEST_SERVER_PATH).c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

TEST_F(ComRegistryTest, LoadsTheModuleOnceAndUnloadsItWhenIdle) {
  Register(TEST_SERVER_PATH);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(GetServerFactory(&factory), S_OK);
  IUnknown* object = nullptr;
  ASSERT_EQ(CoCreateInstance(kServerClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&object)),
            S_OK);
  IClassFactory* again = nullptr;
  ASSERT_EQ(GetServerFactory(&again), S_OK);
  EXPECT_EQ(again, factory);  // one module, one class object
  again->Release();
  factory->Release();

  CoFreeUnusedLibraries();  // an instance is alive: the module says no
  EXPECT_TRUE(ServerLoaded());
  object->Release();
  CoFreeUnusedLibraries();
  EXPECT_FALSE(ServerLoaded());
}

TEST_F(ComRegistryTest, FindsTheRegistrationFolderBesideTheLayer) {
  unsetenv("POSIXWIN_COMREG_PATH");
  IClassFactory* factory = nullptr;
  ASSERT_EQ(CoGetClassObject(posixwin_test::kBuiltClsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  factory->Release();
}

TEST_F(ComRegistryTest, ARelativeModulePathStartsBesideTheRegistryFolder) {
  fs::create_symlink(TEST_SERVER_PATH, root_ / "server.so");
  Register("server.so");
  IClassFactory* factory = nullptr;
  ASSERT_EQ(GetServerFactory(&factory), S_OK);
  factory->Release();
}

TEST_F(ComRegistryTest, BrokenRegistrationsFail) {
  struct Case {
    const char* name;
    std::string module;
    DWORD context;
    HRESULT expected;
  };
  const Case cases[] = {
      {"missing module file", (root_ / "absent.so").string(), CLSCTX_INPROC_SERVER, CO_E_DLLNOTFOUND},
      {"not a module", (registry_ / kServerFile).string(), CLSCTX_INPROC_SERVER, CO_E_ERRORINDLL},
      {"no DllGetClassObject", POSIXWIN_LIBRARY_PATH, CLSCTX_INPROC_SERVER, CO_E_ERRORINDLL},
      {"out-of-process context", TEST_SERVER_PATH, CLSCTX_LOCAL_SERVER, REGDB_E_CLASSNOTREG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Register(c.module);
    int dummy;
    auto* factory = reinterpret_cast<IClassFactory*>(&dummy);  // must come back null
    EXPECT_EQ(GetServerFactory(&factory, c.context), c.expected);
    EXPECT_EQ(factory, nullptr);
  }
}

TEST_F(ComRegistryTest, ARegisteredClassWinsOverTheInstalledServer) {
  Register(TEST_SERVER_PATH);
  posixwin_test::TestFactory local;
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(kServerClsid, &local, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(GetServerFactory(&factory), S_OK);
  EXPECT_EQ(factory, static_cast<IClassFactory*>(&local));
  factory->Release();
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
}

TEST_F(ComRegistryTest, ThreadsLoadingAtOnceShareOneModule) {
  Register(TEST_SERVER_PATH);
  std::vector<IClassFactory*> factories(4, nullptr);
  std::vector<std::thread> threads;
  for (IClassFactory*& factory : factories) {
    threads.emplace_back([this, &factory] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      EXPECT_EQ(GetServerFactory(&factory), S_OK);
      CoUninitialize();
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (IClassFactory* factory : factories) {
    EXPECT_EQ(factory, factories[0]);
    if (factory != nullptr) factory->Release();
  }
}

}  // namespace
