// Capabilities set and read back over the three containers, and the
// extended image information.
#include <gtest/gtest.h>

#include <cstring>

#include "TwainTestSupport.h"

namespace velodoc::testing {
namespace {

// Asks with MSG_GET and extracts the current value from whichever container the scanner chose.
// `ok` turns false when the item cannot be read as a number.
int32_t ReadBack(TwainAppCMD& app, TW_UINT16 cap, bool& ok) {
  TW_CAPABILITY* c = app.Container(cap);
  EXPECT_NE(c, nullptr);
  EXPECT_EQ(app.GetCapability(*c, MSG_GET), 0);
  int32_t value = 0;
  ok = ReadCapabilityCurrent(*c, value);
  return value;
}

// One capability to set and read back. The value is sent as a one-value in each case; conType is
// the container expected in the answer, which may differ.
struct SetCase {
  TW_UINT16 cap;
  TW_UINT16 itemType;
  int32_t value;
  TW_UINT16 conType;  // what the scanner answers with
  const char* what;
};
// GoogleTest finds this by argument lookup and uses it to show the parameter; without it a failure
// would print raw bytes.
void PrintTo(const SetCase& c, std::ostream* os) {
  *os << c.what << " " << c.value;
}

class SetAndReadBack : public ::testing::TestWithParam<SetCase> {};

TEST_P(SetAndReadBack, CurrentValueIsTheOneSent) {
  const SetCase& c = GetParam();
  VirtualScanner scanner;
  auto app = scanner.Open();
  EXPECT_EQ(app->SetCapabilityOneValue(c.cap, c.value, c.itemType), TWRC_SUCCESS) << c.what;
  bool ok = false;
  EXPECT_EQ(ReadBack(*app, c.cap, ok), c.value) << c.what;
  EXPECT_TRUE(ok) << c.what;
  // The braces copy the field: TWAIN structures are packed, and a packed field cannot be bound to
  // the reference that EXPECT_EQ takes.
  EXPECT_EQ(TW_UINT16{app->Container(c.cap)->ConType}, c.conType) << c.what;
  app->CloseDsm();
}

// The rows cover the three container kinds, since the current value sits elsewhere in each: a
// one-value holds it directly, an enumeration gives an index into its list, and a range has a
// field for it.
INSTANTIATE_TEST_SUITE_P(
    Containers, SetAndReadBack,
    ::testing::Values(SetCase{CAP_XFERCOUNT, TWTY_INT16, 3, TWON_ONEVALUE, "one-value"},
                      SetCase{CAP_DUPLEXENABLED, TWTY_BOOL, 1, TWON_ONEVALUE, "bool"},
                      SetCase{ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY, TWON_ENUMERATION, "enumeration"},
                      SetCase{ICAP_COMPRESSION, TWTY_UINT16, TWCP_LZW, TWON_ENUMERATION, "enumeration"},
                      SetCase{ICAP_JPEGQUALITY, TWTY_INT16, 55, TWON_RANGE, "range"}));

// Nothing is set first, so this reads the scanner's initial count. The 16 bits are widened without
// their sign: -1 comes back as 65535, and a caller that looks for -1 in the 32-bit value will not
// find it.
TEST(Capabilities, OneValueOfCapXferCountReadsAs16Bits) {
  VirtualScanner scanner;
  auto app = scanner.Open();
  bool ok = false;
  // The one-value's Item holds the 16 bits of -1.
  EXPECT_EQ(ReadBack(*app, CAP_XFERCOUNT, ok), 0xffff);
  EXPECT_TRUE(ok);
  app->CloseDsm();
}

TEST(Capabilities, ResolutionIsAnEnumerationOfFix32) {
  VirtualScanner scanner;
  auto app = scanner.Open();
  EXPECT_EQ(app->SetXResolution(Fix32(150)), TWRC_SUCCESS);
  EXPECT_EQ(app->SetResolution(ICAP_YRESOLUTION, Fix32(200)), TWRC_SUCCESS);
  // Starts true so that the false checked below can only come from ReadBack.
  bool ok = true;
  ReadBack(*app, ICAP_XRESOLUTION, ok);
  EXPECT_FALSE(ok);  // FIX32: not read as a number
  // Two different values show that the X and Y resolutions are kept apart.
  for (auto [cap, dpi] : {std::pair{ICAP_XRESOLUTION, 150}, std::pair{ICAP_YRESOLUTION, 200}}) {
    TW_CAPABILITY* c = app->Container(cap);
    ASSERT_EQ(app->GetCapability(*c, MSG_GET), 0);
    ASSERT_EQ(TW_UINT16{c->ConType}, TWON_ENUMERATION);
    const auto* e = static_cast<const TW_ENUMERATION*>(TwainLock(c->hContainer));
    ASSERT_EQ(TW_UINT16{e->ItemType}, TWTY_FIX32);
    TW_FIX32 current{};
    // ItemList is a byte array and a FIX32 takes 4 bytes, so index 2 would start at byte 8.
    // Copying avoids reading through a pointer that may not be aligned.
    std::memcpy(&current, e->ItemList + 4 * e->CurrentIndex, 4);
    EXPECT_EQ(TW_INT16{current.Whole}, dpi);
    EXPECT_EQ(TW_UINT16{current.Frac}, 0);
    TwainUnlock(c->hContainer);
  }
  app->CloseDsm();
}

TEST(Capabilities, RefusedAndCoercedSets) {
  // The first setting turns any X resolution asked for into 200, the second fixes the transfer
  // mechanism to native.
  VirtualScanner scanner({"coerce=ICAP_XRESOLUTION:200", "mechanism=native"});
  auto app = scanner.Open();
  // A value the scanner does not offer, and a mechanism it does not keep.
  EXPECT_EQ(app->SetCapabilityOneValue(ICAP_PIXELTYPE, 7, TWTY_UINT16), 1);
  EXPECT_EQ(app->SetCapabilityOneValue(ICAP_XFERMECH, TWSX_FILE, TWTY_UINT16), 1);
  bool ok = false;
  EXPECT_EQ(ReadBack(*app, ICAP_XFERMECH, ok), TWSX_NATIVE);
  // A coerced set answers CHECKSTATUS and the value read back is the source's.
  EXPECT_EQ(app->SetXResolution(Fix32(300)), TWRC_CHECKSTATUS);
  TW_CAPABILITY* c = app->Container(ICAP_XRESOLUTION);
  // MSG_GETCURRENT answers with a one-value, where MSG_GET gave an enumeration for the same
  // capability, so the container has to be read differently here.
  ASSERT_EQ(app->GetCapability(*c, MSG_GETCURRENT), 0);
  ASSERT_EQ(TW_UINT16{c->ConType}, TWON_ONEVALUE);
  const auto* one = static_cast<const TW_ONEVALUE*>(TwainLock(c->hContainer));
  // Item carries both 16-bit halves of the FIX32, so it is converted before the whole part is
  // compared: 300 was asked for, 200 is in force.
  EXPECT_EQ(Fix32FromBits(one->Item).Whole, 200);
  TwainUnlock(c->hContainer);
  app->CloseDsm();
}

// Setting either one moves the other: depth 8 selects grey, and black and white brings the depth
// back to 1. Code that sets both must therefore mind the order.
TEST(Capabilities, PixelTypeAndDepthFollowEachOther) {
  VirtualScanner scanner;
  auto app = scanner.Open();
  bool ok = false;
  EXPECT_EQ(app->SetCapabilityOneValue(ICAP_BITDEPTH, 8, TWTY_UINT16), TWRC_SUCCESS);
  EXPECT_EQ(ReadBack(*app, ICAP_PIXELTYPE, ok), TWPT_GRAY);
  EXPECT_EQ(app->SetCapabilityOneValue(ICAP_PIXELTYPE, TWPT_BW, TWTY_UINT16), TWRC_SUCCESS);
  EXPECT_EQ(ReadBack(*app, ICAP_BITDEPTH, ok), 1);
  app->CloseDsm();
}

TEST(Capabilities, OneValueItemWidthByType) {
  VirtualScanner scanner;
  auto app = scanner.Open();
  // A string or FIX32 type sends Item 0: the scanner refuses 0 as a pixel
  // type of its enumeration? 0 is TWPT_BW, which it has: the set succeeds
  // with Item 0 whatever value was given.
  EXPECT_EQ(app->SetCapabilityOneValue(ICAP_PIXELTYPE, TWPT_GRAY, TWTY_STR32), TWRC_SUCCESS);
  bool ok = false;
  EXPECT_EQ(ReadBack(*app, ICAP_PIXELTYPE, ok), TWPT_BW);
  app->CloseDsm();
}

TEST(Capabilities, ItemSizes) {
  // TWAIN's BOOL is 16 bits wide, unlike the C++ type. A frame is four FIX32 values, 4 x 4 = 16
  // bytes.
  EXPECT_EQ(TwainItemSize(TWTY_BOOL), 2u);
  EXPECT_EQ(TwainItemSize(TWTY_FRAME), 16u);
  EXPECT_EQ(TwainItemSize(TWTY_STR255), 256u);
  EXPECT_EQ(TwainItemSize(TWTY_STR1024), 1026u);
  // A handle is pointer-sized, so this value holds for 64-bit builds.
  EXPECT_EQ(TwainItemSize(TWTY_HANDLE), 8u);
  // 16 is just past the last known type; size 0 is how an unknown type is told.
  EXPECT_EQ(TwainItemSize(16), 0u);
  // A capability without a container must be reported as unreadable and not be locked.
  TW_CAPABILITY none{ICAP_PIXELTYPE, TWON_ONEVALUE, nullptr};
  int32_t value = 0;
  EXPECT_FALSE(ReadCapabilityCurrent(none, value));
}

struct ExtCase {
  const char* conf;
  const char* expected;  // a piece of the text
  size_t barcodeTexts;   // lines naming a barcode's text
};
void PrintTo(const ExtCase& c, std::ostream* os) {
  *os << c.conf;
}

class ExtImageInfo : public ::testing::TestWithParam<ExtCase> {};

// Extended information is asked for after the image has been transferred and before the transfer
// is ended, because the source refuses it earlier. The native transfer is the shortest way to that
// point.
TEST_P(ExtImageInfo, TextAfterAnImage) {
  const ExtCase& c = GetParam();
  VirtualScanner scanner({c.conf});
  auto app = scanner.Open();
  ASSERT_TRUE(app->enableDS(nullptr, 0));
  ASSERT_EQ(app->WaitForMessage(std::chrono::seconds(10)), static_cast<int16_t>(MSG_XFERREADY));
  TW_HANDLE dib = nullptr;
  ASSERT_EQ(app->Entry(true, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib), TWRC_XFERDONE);
  // The image handle belongs to the application after the transfer. Freeing it does not end the
  // transfer, so the query that follows is still in order.
  TwainFree(dib);
  app->QueryExtImageInfo();
  EXPECT_NE(app->m_ExtImageInfo.find(c.expected), std::string::npos) << app->m_ExtImageInfo;
  size_t texts = 0;
  // The step past each match keeps find from returning the same line again.
  for (size_t at = 0; (at = app->m_ExtImageInfo.find("TWEI_BARCODETEXT:\tVELODOC-", at)) != std::string::npos;
       ++at)
    ++texts;
  EXPECT_EQ(texts, c.barcodeTexts);
  app->CloseDsm();
}

// A scanner without the setting says "Not Supported", which differs from one that supports
// barcodes and found 0. The huge count in the last row is cut to kMaxBarcodes, and the page number
// still appears.
INSTANTIATE_TEST_SUITE_P(Barcodes, ExtImageInfo,
                         ::testing::Values(ExtCase{"# none", "Not Supported", 0},
                                           ExtCase{"barcodes=0", "TWEI_BARCODECOUNT:\t0 ", 0},
                                           ExtCase{"barcodes=2", "TWEI_BARCODETEXT:\tVELODOC-1-2\r\n", 2},
                                           ExtCase{"barcodes=100000", "TWEI_PAGENUMBER:\t1 ", kMaxBarcodes}));

TEST(ExtImageInfoNames, NamesAndValues) {
  EXPECT_EQ(ExtImageInfoName(TWEI_BARCODEX), "TWEI_BARCODEX");
  EXPECT_EQ(ExtImageInfoName(TWEI_PAGESIDE), "TWEI_PAGESIDE");
  // An id without a name falls back to its hexadecimal number.
  EXPECT_EQ(ExtImageInfoName(TWEI_ICCPROFILE), "ExtImageInfo ID 0x:1240");
  EXPECT_EQ(ExtImageInfoName(0x1300), "ExtImageInfo ID 0x:1300");
  EXPECT_EQ(ExtImageInfoValueName(TWEI_PIXELFLAVOR, 1), "TWPF_VANILLA");
  // The fallback for an unknown value depends on the id: page side gives bare hex, deskew status
  // adds the type's prefix, and a plain number such as the page number gives an empty name.
  EXPECT_EQ(ExtImageInfoValueName(TWEI_PAGESIDE, 9), "0x0009");
  EXPECT_EQ(ExtImageInfoValueName(TWEI_DESKEWSTATUS, 9), "Unknown TWDSK 0x:0009");
  EXPECT_EQ(ExtImageInfoValueName(TWEI_PAGENUMBER, 1), "");
  // The return code is looked at before the value, so the item's 0 is not shown while it says the
  // information is not supported.
  TW_INFO info{TWEI_PAGENUMBER, TWTY_UINT32, 1, TWRC_INFONOTSUPPORTED, 0};
  EXPECT_EQ(FormatExtImageInfoItem(info), "Unsupporetd");
  info.ReturnCode = 0;
  info.Item = 5;
  EXPECT_EQ(FormatExtImageInfoItem(info), "5 ");
  // With the return code cleared, an unknown item type is reported by its number and the 5 is not
  // printed.
  info.ItemType = 0x40;
  EXPECT_EQ(FormatExtImageInfoItem(info), "Unsupporetd Type 0x:0040");
}

}  // namespace
}  // namespace velodoc::testing
