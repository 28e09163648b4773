// A test fixture: COM on the test's thread, the recording component, and a reader handle with an
// image opened through it, destroyed at the end.
#pragma once

#include "VemoWrapper.h"
#include "fake_component.h"

#include <gtest/gtest.h>

class LoadedHandleTest : public ::testing::Test {
 protected:
  ComScope com;
  FakeComponent component;
  ReaderHandle handle = VemoReaderCreate();

  void SetUp() override { ASSERT_EQ(LoadFile(handle, u"image.tif"), 1); }
  ~LoadedHandleTest() override { VemoReaderDestroy(handle); }
};
