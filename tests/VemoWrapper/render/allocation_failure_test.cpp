// GetBitmap when the decode buffer or the DIB section cannot be had: null, the component not
// asked to decode into nothing, and whatever was allocated freed (LeakSanitizer).
#include "VemoWrapper.h"
#include "fake_component.h"
#include "loaded_handle_test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>

namespace {
// The size of the one malloc to refuse (0: none), and whether CreateDIBSection fails.
std::atomic<size_t> refusedMallocSize{0};
std::atomic<bool> refuseDibSections{false};
}  // namespace

extern "C" void* __real_malloc(size_t size);
extern "C" void* __wrap_malloc(size_t size) {
  return size != 0 && size == refusedMallocSize ? nullptr : __real_malloc(size);
}

namespace {
// As the platform fails for want of memory.
HBITMAP RefuseSection(void** bits) {
  if (bits != nullptr) *bits = nullptr;
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr;
}
}  // namespace

// Both ways the library makes a section.
extern "C" HBITMAP __real_CreateDIBSection(HDC, const BITMAPINFO*, UINT, void**, HANDLE, DWORD);
extern "C" HBITMAP __wrap_CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                           DWORD offset) {
  return refuseDibSections ? RefuseSection(bits) : __real_CreateDIBSection(dc, info, usage, bits, section, offset);
}
extern "C" HBITMAP __real_PosixwinCreateDIBSectionForOverwrite(const BITMAPINFO*, UINT, void**);
extern "C" HBITMAP __wrap_PosixwinCreateDIBSectionForOverwrite(const BITMAPINFO* info, UINT usage, void** bits) {
  return refuseDibSections ? RefuseSection(bits) : __real_PosixwinCreateDIBSectionForOverwrite(info, usage, bits);
}

namespace {

class AllocationFailureTest : public LoadedHandleTest {
 protected:
  ~AllocationFailureTest() override {
    refusedMallocSize = 0;
    refuseDibSections = false;
  }
};

TEST_F(AllocationFailureTest, NoDecodeBufferGivesNullWithoutDecoding) {
  // A 64 x 48 view: 68 pixels of 3 bytes a row, 48 rows.
  refusedMallocSize = 68 * 3 * 48;
  EXPECT_EQ(GetBitmap(handle, 0, 0, 64, 48, 0), nullptr);
  EXPECT_TRUE(component.record().decodes.empty());
  refusedMallocSize = 0;
  HBITMAP bitmap = GetBitmap(handle, 0, 0, 64, 48, 0);
  EXPECT_NE(bitmap, nullptr);
  DeleteBitmapObject(bitmap);
}

TEST_F(AllocationFailureTest, NoDibSectionGivesNullAfterTheDecode) {
  refuseDibSections = true;
  EXPECT_EQ(GetBitmap(handle, 0, 0, 64, 48, 0), nullptr);  // and the decode buffer is freed
  EXPECT_EQ(component.record().decodes.size(), 1u);
}

}  // namespace
