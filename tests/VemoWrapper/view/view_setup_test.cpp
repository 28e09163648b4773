// Construction, loading, destruction and the virtual operations of the image view classes.
#include "render/decode_request.h"
#include "view_fixture.h"

#include <cstring>
#include <new>
#include <type_traits>

namespace {

TEST(ImageViewSetup, NewViewHasDefaultsAndZeroedBlock) {
  // Built over dirty memory, so a field the constructors forget shows.
  alignas(ImageView) unsigned char storage[sizeof(ImageView)];
  std::memset(storage, 0xAB, sizeof(storage));
  auto* view = new (storage) ImageView;
  EXPECT_TRUE(SameRect(view->region(), {0, 0, 1, 1}));
  EXPECT_TRUE(SameBits(view->magnification(), 1.0));
  EXPECT_TRUE(SamePoint(view->worldScale(), {1, 1}));
  EXPECT_TRUE(SamePoint(view->worldOrigin(), {0, 0}));
  const ImageDescription& d = view->description();
  EXPECT_EQ(d.reserved0, 0);
  EXPECT_EQ(d.flags, 0u);
  EXPECT_EQ(d.width, 1);
  EXPECT_EQ(d.height, 1);
  EXPECT_EQ(d.colourModel, 0);
  EXPECT_EQ(d.bandCount, 0);
  EXPECT_EQ(d.bitsPerSample, 0);
  EXPECT_EQ(d.reserved28, 0);
  EXPECT_TRUE(SameBits(d.maxMagnification, 1.0));
  EXPECT_TRUE(SameBits(d.minMagnification, 1.0));
  for (int i = 0; i < 32; ++i) EXPECT_EQ(view->reservedBlock()[i], 0) << i;
  view->~ImageView();
}

TEST(ImageViewSetup, NewViewIgnoresChangesWithoutFlags) {
  ImageView view;
  ViewRect r;
  view.GetRegion(&r, SpaceImage, false);
  EXPECT_TRUE(SameRect(r, {0, 0, 1, 1}));
  view.SetMagnification(0.25, SpaceNormalized, 0.5);
  view.SetRegion({0.5, 0.5, 0.25, 0.25}, SpaceNormalized);
  view.SetRegionSize(0.1, 0.1, SpaceNormalized);
  EXPECT_TRUE(SameRect(view.region(), {0, 0, 1, 1}));
  EXPECT_TRUE(SameBits(view.magnification(), 1.0));
}

TEST(ImageViewSetup, SetImageResetsRegionAndInstallsMinimumUnchanged) {
  struct Case {
    uint32_t flags;
    double max;
    double min;
  };
  const Case cases[] = {{0, 4, 0.0625}, {0x27, 4, 0.0625}, {CapMagAny, 4, 0}, {CapMagPowerOfTwo, 0.5, 3}};
  for (const Case& c : cases) {
    TestView view(CapSetRegion | CapMagAny);
    view.SetWorld({2, 3}, {4, 5});
    ImageDescription d{};
    d.flags = c.flags;
    d.width = 800;
    d.height = 500;
    d.colourModel = 3000;
    d.maxMagnification = c.max;
    d.minMagnification = c.min;
    view.SetImage(d);
    EXPECT_EQ(std::memcmp(&view.description(), &d, sizeof(d)), 0);
    EXPECT_TRUE(SameRect(view.region(), {0, 0, 1, 1}));
    EXPECT_TRUE(SameBits(view.magnification(), c.min));
    EXPECT_TRUE(SamePoint(view.worldScale(), {2, 3}));
    EXPECT_TRUE(SamePoint(view.worldOrigin(), {4, 5}));
  }
  TestView view(0);
  view.SetImage(view.description());
  EXPECT_TRUE(SameRect(view.Region(SpaceImage, false), {0, 0, 800, 500}));
}

// Replaces GetRegion, so the operations built on it must show the replacement.
class FixedRegionView : public TestView {
 public:
  FixedRegionView() : TestView(CapSetRegion | CapMagAny | CapUnclipped) {}
  void GetRegion(ViewRect* destination, CoordSpace, bool) override { *destination = {1, 2, 3, 4}; }
};

TEST(ImageViewClasses, GetSceneAndSetMagnificationCallGetRegionVirtually) {
  FixedRegionView view;
  DecodeRequest request{};
  view.GetScene(&request, SpaceImage, true);
  EXPECT_TRUE(SameRect(request.sceneRect, {1, 2, 3, 4}));
  view.SetMagnification(1, SpaceNormalized, 0.5);
  EXPECT_TRUE(SameRect(view.region(), {1, 2, 3, 4}));
}

class CountingView : public ImageView {
 public:
  explicit CountingView(int* destroyed) : destroyed_(destroyed) {}
  ~CountingView() override { ++*destroyed_; }

 private:
  int* destroyed_;
};

TEST(ImageViewClasses, DestroyingThroughBaseRunsEveryDestructor) {
  static_assert(std::has_virtual_destructor_v<ImageViewBase>);
  int destroyed = 0;
  ImageViewBase* view = new CountingView(&destroyed);
  delete view;  // a non-virtual destructor would also trip the sanitiser's size check
  EXPECT_EQ(destroyed, 1);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// Under the Itanium C++ ABI a pointer to a virtual member holds 1 + the byte offset of its slot;
// slots 0 and 1 are the two destructor entries.
template <typename F>
std::ptrdiff_t VirtualSlot(F member) {
  struct {
    std::ptrdiff_t ptr;
    std::ptrdiff_t adj;
  } rep;
  static_assert(sizeof(member) == sizeof(rep));
  std::memcpy(&rep, &member, sizeof(rep));
  return (rep.ptr - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

TEST(ImageViewClasses, VirtualTableOrder) {
  EXPECT_EQ(VirtualSlot(&ImageViewBase::SetImage), 2);
  EXPECT_EQ(VirtualSlot(&ImageViewBase::SetRegionSize), 3);
  EXPECT_EQ(VirtualSlot(&ImageViewBase::GetRegion), 4);
  EXPECT_EQ(VirtualSlot(&ImageViewBase::GetScene), 5);
}
#endif

}  // namespace
