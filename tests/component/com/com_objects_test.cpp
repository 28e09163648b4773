// The module's COM objects: factory, interfaces, reference counts and unloading.
#include "component_module.h"
#include "test_images.h"

#include <gtest/gtest.h>

namespace vemo::test {
namespace {

constexpr IID kOtherIid = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

// Asks `object` for iid and checks the answer; releases what it got.
void ExpectInterface(IUnknown* object, const IID& iid, bool present) {
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(object->QueryInterface(iid, &out), present ? S_OK : E_NOINTERFACE);
  EXPECT_EQ(out != nullptr, present);
  if (present) static_cast<IUnknown*>(out)->Release();
}

TEST(ComObjects, FactoryAndInterfaces) {
  const ComponentModule& m = Module();
  ASSERT_NE(m.getClassObject, nullptr);
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(m.getClassObject(kOtherIid, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(m.getClassObject(CLSID_ImageOpener, IID_IClassFactory, nullptr), E_POINTER);

  IClassFactory* factory = nullptr;
  ASSERT_EQ(m.getClassObject(CLSID_ImageOpener, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  Ref<IClassFactory> factoryRef(factory);
  ExpectInterface(factory, IID_IUnknown, true);
  ExpectInterface(factory, IID_IImageOpener, false);
  EXPECT_EQ(factory->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

  out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(factory->CreateInstance(factory, IID_IImageOpener, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IImageSource, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);

  Ref<IImageOpener> opener(NewOpener());
  ASSERT_NE(opener.p, nullptr);
  ExpectInterface(opener.p, IID_IUnknown, true);
  ExpectInterface(opener.p, IID_IImageOpener, true);
  ExpectInterface(opener.p, IID_IImageSource, false);
  ExpectInterface(opener.p, kOtherIid, false);

  TempDir dir;
  WriteImage({"a.png", "PNG", 8, 8, 1, GDT_Byte, {}, {}}, dir.File("a.png"));
  Ref<IImageSource> source(OpenImage(dir.File("a.png").c_str()));
  ASSERT_NE(source.p, nullptr);
  ExpectInterface(source.p, IID_IImageSource, true);
  ExpectInterface(source.p, IID_IUnknown, true);
  ExpectInterface(source.p, IID_IImageOpener, false);
  EXPECT_EQ(source->AddRef(), 2u);
  EXPECT_EQ(source->Release(), 1u);
}

TEST(ComObjects, UnloadsOnlyWhenNothingIsAlive) {
  const ComponentModule& m = Module();
  ASSERT_NE(m.canUnloadNow, nullptr);
  EXPECT_EQ(m.canUnloadNow(), S_OK);
  IImageOpener* opener = NewOpener();
  ASSERT_NE(opener, nullptr);
  EXPECT_EQ(m.canUnloadNow(), S_FALSE);
  opener->Release();
  EXPECT_EQ(m.canUnloadNow(), S_OK);

  IClassFactory* factory = nullptr;
  ASSERT_EQ(m.getClassObject(CLSID_ImageOpener, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  factory->LockServer(TRUE);
  factory->Release();
  EXPECT_EQ(m.canUnloadNow(), S_FALSE);
  ASSERT_EQ(m.getClassObject(CLSID_ImageOpener, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  factory->LockServer(FALSE);
  factory->Release();
  EXPECT_EQ(m.canUnloadNow(), S_OK);
}

}  // namespace
}  // namespace vemo::test
