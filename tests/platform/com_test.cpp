// COM initialisation, the process's class table and activation through it.
#include "test_factory.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using posixwin_test::TestFactory;

constexpr CLSID kTestClsid = {0x0B7C41D2, 0x3E55, 0x4A08, {0x8F, 0x61, 0x2D, 0x9A, 0x17, 0xC4, 0x50, 0xE3}};
constexpr CLSID kUnknownClsid = {0xE2D4F6A8, 0x1B3C, 0x4D5E, {0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}};

// Runs body on a thread that starts with COM uninitialised.
template <typename Body>
void OnFreshThread(Body body) {
  std::thread(body).join();
}

TEST(ComInit, CountsPerThreadAndKeepsTheModel) {
  OnFreshThread([] {
    CoUninitialize();  // without initialisation: no effect
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    EXPECT_EQ(CoInitialize(nullptr), RPC_E_CHANGED_MODE);  // apartment-threaded; not counted
    CoUninitialize();
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    CoUninitialize();
    CoUninitialize();
    // Fully uninitialised, so another model is accepted.
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    CoUninitialize();
    EXPECT_EQ(CoInitializeEx(nullptr, 0x100), E_INVALIDARG);
  });
}

class ComTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    ASSERT_EQ(CoRegisterClassObject(kTestClsid, &factory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_),
              S_OK);
  }
  void TearDown() override {
    EXPECT_EQ(CoRevokeClassObject(cookie_), S_OK);
    EXPECT_TRUE(factory_.idle());
    CoUninitialize();
  }

  TestFactory factory_;
  DWORD cookie_ = 0;
};

TEST_F(ComTest, CreateInstanceGoesThroughTheRegisteredFactory) {
  EXPECT_EQ(factory_.refs(), 2u);  // the table holds one reference
  void* object = nullptr;
  ASSERT_EQ(CoCreateInstance(kTestClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), S_OK);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(factory_.live(), 1);
  EXPECT_EQ(factory_.refs(), 2u);  // the factory fetched for the call was released
  EXPECT_EQ(static_cast<IUnknown*>(object)->Release(), 0u);
  EXPECT_EQ(factory_.live(), 0);

  void* class_object = nullptr;
  ASSERT_EQ(CoGetClassObject(kTestClsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &class_object), S_OK);
  EXPECT_EQ(class_object, static_cast<IClassFactory*>(&factory_));
  static_cast<IClassFactory*>(class_object)->Release();
}

TEST_F(ComTest, FailuresLeaveANullPointer) {
  const IID unsupported = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44}};
  struct Case {
    const char* name;
    CLSID clsid;
    DWORD context;
    IID iid;
    HRESULT expected;
  };
  const Case cases[] = {
      {"unknown class", kUnknownClsid, CLSCTX_INPROC_SERVER, IID_IUnknown, REGDB_E_CLASSNOTREG},
      {"context not registered", kTestClsid, CLSCTX_LOCAL_SERVER, IID_IUnknown, REGDB_E_CLASSNOTREG},
      {"interface not offered", kTestClsid, CLSCTX_INPROC_SERVER, unsupported, E_NOINTERFACE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int dummy;
    void* object = &dummy;
    EXPECT_EQ(CoCreateInstance(c.clsid, nullptr, c.context, c.iid, &object), c.expected);
    EXPECT_EQ(object, nullptr);
  }
  EXPECT_EQ(factory_.live(), 0);
  EXPECT_EQ(CoCreateInstance(kTestClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(CoGetClassObject(kTestClsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, nullptr), E_POINTER);
}

TEST_F(ComTest, AThreadWithoutComIsRefused) {
  OnFreshThread([] {
    int dummy;
    void* object = &dummy;
    EXPECT_EQ(CoCreateInstance(kTestClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(object, nullptr);
    object = &dummy;
    EXPECT_EQ(CoGetClassObject(kTestClsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &object),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(object, nullptr);
  });
}

TEST_F(ComTest, RevokedCookiesStayDead) {
  TestFactory second;
  DWORD first_cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(kUnknownClsid, &second, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &first_cookie),
            S_OK);
  EXPECT_EQ(CoRevokeClassObject(first_cookie), S_OK);
  EXPECT_EQ(second.refs(), 1u);
  EXPECT_EQ(CoRevokeClassObject(first_cookie), CO_E_OBJNOTREG);

  DWORD next_cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(kUnknownClsid, &second, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &next_cookie),
            S_OK);
  EXPECT_NE(next_cookie, first_cookie);
  EXPECT_EQ(CoRevokeClassObject(first_cookie), CO_E_OBJNOTREG);  // does not reach the new registration
  EXPECT_EQ(second.refs(), 2u);
  EXPECT_EQ(CoRevokeClassObject(next_cookie), S_OK);
  EXPECT_TRUE(second.idle());
}

TEST_F(ComTest, ASingleUseRegistrationServesOnce) {
  TestFactory once;
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(kUnknownClsid, &once, CLSCTX_INPROC_SERVER, REGCLS_SINGLEUSE, &cookie), S_OK);
  void* object = nullptr;
  ASSERT_EQ(CoCreateInstance(kUnknownClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), S_OK);
  static_cast<IUnknown*>(object)->Release();
  EXPECT_EQ(CoCreateInstance(kUnknownClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  EXPECT_TRUE(once.idle());
}

TEST(StringFromGuid, WritesTheRegistryForm) {
  WCHAR text[39];
  ASSERT_EQ(StringFromGUID2(posixwin_test::kServerClsid, text, 39), 39);
  EXPECT_EQ(std::u16string(text), u"{5A1F3C0E-7D2B-4E61-9C3A-1B440D8E726F}");
  EXPECT_EQ(StringFromGUID2(posixwin_test::kServerClsid, text, 38), 0);
}

}  // namespace
