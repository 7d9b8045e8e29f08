// The Data Source Manager's states: each request answered by the state it
// comes in, and the TWAIN objects' way through them.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "TwainTestSupport.h"
#include "core/Logger.h"
#include "platform/twain/VirtualSource.h"

namespace velodoc::testing {
namespace {

// What a request carries in the table.
enum class Data {
  None,
  Capability,
  // Separate from Capability because a set needs a filled container, while a get passes a null one
  // for the source to fill.
  CapabilitySet,
  Identity,
  Pending,
  ImageInfo,
  Native,
  UserInterface,
  Event
};

// One request, the state it is made in and the answer expected. The state is reached first, so a
// row does not depend on the rows before it.
struct StateCase {
  int state;
  TW_UINT32 DG;
  TW_UINT16 DAT;
  TW_UINT16 MSG;
  Data data;
  TW_UINT16 rc;
  TW_UINT16 cc;  // checked when rc is TWRC_FAILURE
  const char* what;
};
void PrintTo(const StateCase& c, std::ostream* os) {
  *os << "state " << c.state << ": " << c.what;
}

// Brings a scanning object to `state`: 2 (never opened the DSM) to 7 (an
// image transferred by the native mechanism, not yet ended).
std::unique_ptr<TwainAppCMD> Reach(const VirtualScanner& scanner, int state) {
  // Each step below builds on the one before, so a request for state 7 passes through 3, 4, 5 and
  // 6. Every state but 2 leaves something open that the caller must close with CloseDsm.
  auto app = std::make_unique<TwainAppCMD>(nullptr);
  if (state == 2) {
    app->m_DSMState = 2;
    return app;
  }
  app->OpenDsm();
  // OpenDsm fills m_DataSources; at(0) throws if no scanner was found, which stops the test at the
  // cause.
  if (state >= 4) app->OpenSource(static_cast<int32_t>(app->m_DataSources.at(0).Id));
  if (state >= 5) {
    EXPECT_TRUE(app->enableDS(nullptr, 0));
  }
  if (state >= 6) {
    // State 6 begins when the source announces an image, so this waits for the message. The limit
    // keeps a silent scanner from hanging the test.
    EXPECT_EQ(app->WaitForMessage(std::chrono::seconds(10)), static_cast<int16_t>(MSG_XFERREADY));
    // The object's own state is written by hand to match what the source has reached.
    app->m_DSMState = 6;
  }
  if (state >= 7) {
    TW_HANDLE dib = nullptr;
    // The transfer is deliberately not followed by MSG_ENDXFER: that is what holds the source in
    // state 7.
    EXPECT_EQ(app->Entry(true, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib), TWRC_XFERDONE);
    TwainFree(dib);
    app->m_DSMState = 7;
  }
  EXPECT_EQ(app->m_DSMState, state);
  (void)scanner;
  // The scanner is not used here, but it must exist before and for as long as the returned object,
  // since it sets up the source the object talks to.
  return app;
}

class DsmStateTable : public ::testing::TestWithParam<StateCase> {};

// Calls DSM_Entry directly, so the answer is that of the manager and source and not of a check in
// the TWAIN objects. The object serves only to reach the state and to close down afterwards.
TEST_P(DsmStateTable, AnswersByState) {
  const StateCase& c = GetParam();
  // State 5 must last: the scanner waits long before it announces a batch.
  VirtualScanner scanner(c.state == 5 ? std::vector<std::string>{"delay_ms=600000"}
                                      : std::vector<std::string>{});
  std::unique_ptr<TwainAppCMD> app = Reach(scanner, c.state);
  // Before state 3 there is no list to take a source from, so a made-up Id stands as the
  // destination.
  TW_IDENTITY source = c.state >= 3 ? app->m_DataSources.at(0) : TW_IDENTITY{};
  if (c.state < 3) source.Id = 1;

  // The null container and the "don't care" type leave the choice of container to the source.
  TW_CAPABILITY capability{ICAP_PIXELTYPE, TWON_DONTCARE16, nullptr};
  if (c.data == Data::CapabilitySet) {
    capability = {ICAP_PIXELTYPE, TWON_ONEVALUE, TwainAlloc(sizeof(TW_ONEVALUE))};
    *static_cast<TW_ONEVALUE*>(TwainLock(capability.hContainer)) = {TWTY_UINT16, TWPT_GRAY};
  }
  // A copy, because identity requests can write to their data, and `source` is still needed as the
  // destination.
  TW_IDENTITY identity = source;
  TW_PENDINGXFERS pending{};
  TW_IMAGEINFO info{};
  TW_HANDLE dib = nullptr;
  TW_USERINTERFACE ui{0, 1, nullptr};
  TW_EVENT event{nullptr, 0};
  TW_MEMREF data = nullptr;
  switch (c.data) {
    case Data::Capability:
    case Data::CapabilitySet: data = &capability; break;
    case Data::Identity: data = &identity; break;
    case Data::Pending: data = &pending; break;
    case Data::ImageInfo: data = &info; break;
    case Data::Native: data = &dib; break;
    case Data::UserInterface: data = &ui; break;
    case Data::Event: data = &event; break;
    case Data::None: break;
  }
  // Parent and identity requests are for the manager itself and take no destination; the others
  // name the source.
  const bool dsmRequest = c.DAT == DAT_PARENT || c.DAT == DAT_IDENTITY;
  TW_HANDLE parent = nullptr;
  // These rows say Data::None, but the triplet expects a pointer to a window handle, so one
  // holding null is passed.
  if (c.DAT == DAT_PARENT) data = &parent;
  const TW_UINT16 rc =
      DSM_Entry(&app->m_AppIdentity, dsmRequest ? nullptr : &source, c.DG, c.DAT, c.MSG, data);
  EXPECT_EQ(rc, c.rc) << c.what;
  // The condition code belongs to the latest failure and is asked for at once, with the same
  // destination as the failed request, before another call can replace it.
  if (rc == TWRC_FAILURE) {
    TW_STATUS status{};
    EXPECT_EQ(DSM_Entry(&app->m_AppIdentity, dsmRequest ? nullptr : &source, DG_CONTROL, DAT_STATUS, MSG_GET,
                        &status),
              TWRC_SUCCESS);
    EXPECT_EQ(TW_UINT16{status.ConditionCode}, c.cc) << c.what;
  }
  // The container is the test's own for a set or the source's for a get; either way the
  // application has to free it.
  TwainFree(capability.hContainer);
  TwainFree(dib);
  // The request may have moved the source without the object knowing: after "reset in 6" the
  // source is in state 5 while m_DSMState still says 6. CloseDsm has to get down to 2 all the
  // same.
  if (c.state >= 3) {
    app->CloseDsm();
    EXPECT_EQ(app->m_DSMState, 2) << c.what;
  }
}

constexpr TW_UINT16 F = TWRC_FAILURE;
constexpr TW_UINT16 S = TWRC_SUCCESS;
constexpr TW_UINT16 SEQ = TWCC_SEQERROR;

// Refused rows all expect a sequence error; the 0 in the other rows is not compared. An event
// answered with TWRC_NOTDSEVENT is no failure: it hands the event back to the application. In
// state 7 a reset is refused but ending the transfer is allowed, so the current image must be
// ended before the remaining ones can be dropped. A refused request may carry unsuitable data, as
// "ext image info in 6" does, since the state decides first.
INSTANTIATE_TEST_SUITE_P(
    Triplets, DsmStateTable,
    ::testing::Values(
        StateCase{2, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, Data::Identity, F, SEQ, "list before OpenDSM"},
        StateCase{2, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, Data::None, F, SEQ, "CloseDSM before OpenDSM"},
        StateCase{2, DG_CONTROL, DAT_CAPABILITY, MSG_GET, Data::Capability, F, SEQ,
                  "capability before OpenDSM"},
        StateCase{3, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, Data::None, F, SEQ, "OpenDSM twice"},
        StateCase{3, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, Data::Identity, F, SEQ,
                  "CloseDS of a closed source"},
        StateCase{3, DG_CONTROL, DAT_CAPABILITY, MSG_GET, Data::Capability, F, SEQ,
                  "capability of a closed source"},
        StateCase{3, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, Data::UserInterface, F, SEQ,
                  "enable closed"},
        StateCase{3, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, Data::Event, F, SEQ,
                  "event of a closed source"},
        StateCase{3, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, Data::Identity, S, 0, "list in 3"},
        StateCase{4, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, Data::UserInterface, F, SEQ,
                  "disable in 4"},
        StateCase{4, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, Data::Pending, F, SEQ, "EndXfer in 4"},
        StateCase{4, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, Data::ImageInfo, F, SEQ, "image info in 4"},
        StateCase{4, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, Data::Native, F, SEQ, "native transfer in 4"},
        StateCase{4, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, Data::None, F, SEQ, "CloseDSM with a source open"},
        StateCase{4, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, Data::Event, F, SEQ, "event in 4"},
        StateCase{4, DG_CONTROL, DAT_CAPABILITY, MSG_GET, Data::Capability, S, 0, "capability get in 4"},
        StateCase{4, DG_CONTROL, DAT_CAPABILITY, MSG_SET, Data::CapabilitySet, S, 0, "capability set in 4"},
        StateCase{5, DG_CONTROL, DAT_CAPABILITY, MSG_SET, Data::CapabilitySet, F, SEQ, "capability set in 5"},
        StateCase{5, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, Data::UserInterface, F, SEQ,
                  "enable twice"},
        StateCase{5, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, Data::Identity, F, SEQ, "CloseDS while enabled"},
        StateCase{5, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, Data::Event, TWRC_NOTDSEVENT, 0, "event in 5"},
        StateCase{5, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, Data::ImageInfo, F, SEQ, "image info in 5"},
        StateCase{5, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, Data::Pending, F, SEQ, "reset in 5"},
        StateCase{5, DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, Data::Capability, S, 0,
                  "capability get in 5"},
        StateCase{6, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, Data::UserInterface, F, SEQ,
                  "disable in 6"},
        StateCase{6, DG_IMAGE, DAT_EXTIMAGEINFO, MSG_GET, Data::ImageInfo, F, SEQ, "ext image info in 6"},
        StateCase{6, DG_CONTROL, DAT_CAPABILITY, MSG_SET, Data::CapabilitySet, F, SEQ, "capability set in 6"},
        StateCase{6, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, Data::ImageInfo, S, 0, "image info in 6"},
        StateCase{6, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, Data::Event, TWRC_NOTDSEVENT, 0, "event in 6"},
        StateCase{6, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, Data::Pending, S, 0, "reset in 6"},
        StateCase{7, DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, Data::None, F, SEQ, "file transfer in 7"},
        StateCase{7, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, Data::Native, F, SEQ, "native transfer in 7"},
        StateCase{7, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, Data::Pending, F, SEQ, "reset in 7"},
        StateCase{7, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, Data::UserInterface, F, SEQ,
                  "disable in 7"},
        StateCase{7, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, Data::Identity, F, SEQ, "CloseDS in 7"},
        StateCase{7, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, Data::Pending, S, 0, "EndXfer in 7"}));

TEST(Dsm, UnknownDestinationAndOrigin) {
  VirtualScanner scanner;
  auto app = scanner.Open();
  TW_IDENTITY stranger{};
  // An Id that is not in the manager's list. It is used first as the destination and then as the
  // origin.
  stranger.Id = 999;
  TW_CAPABILITY capability{ICAP_PIXELTYPE, TWON_DONTCARE16, nullptr};
  EXPECT_EQ(DSM_Entry(&app->m_AppIdentity, &stranger, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &capability),
            TWRC_FAILURE);
  EXPECT_EQ(app->StatusQuery(false), TWCC_BADDEST);
  // The destination is the open source here, so only the unknown origin can make the call fail.
  EXPECT_EQ(DSM_Entry(&stranger, app->m_pDataSource, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &capability),
            TWRC_FAILURE);
  app->CloseDsm();
}

TEST(Dsm, OpenDsmSetsDsm2AndEntryPoints) {
  VirtualScanner scanner;
  TwainApp app(nullptr);
  // Packed fields are read by value.
  EXPECT_EQ(TW_UINT32{app.m_AppIdentity.SupportedGroups}, 0x20000003u);
  app.OpenDsm();
  ASSERT_EQ(app.m_DSMState, 3);
  // The manager adds its own flag on opening. It tells the application that the entry points, and
  // with them the manager's memory functions, can be used.
  EXPECT_TRUE(app.m_AppIdentity.SupportedGroups & DF_DSM2);
  EXPECT_NE(TW_UINT32{app.m_AppIdentity.Id}, 0u);
  // The structure is packed: a 4-byte size and five 8-byte pointers make 44. With normal alignment
  // it would be 48.
  EXPECT_EQ(TW_UINT32{DsmEntryPoints.Size}, 44u);
  EXPECT_NE(TW_MEMREF{DsmEntryPoints.DSM_MemAllocate}, nullptr);
  ASSERT_EQ(app.m_DataSources.size(), 1u);
  EXPECT_STREQ(app.m_DataSources[0].ProductName, kVirtualScannerName);
  app.CloseDsm();
  EXPECT_EQ(app.m_DSMState, 2);
}

TEST(Dsm, DefaultSourceIsKeptInTheConfigurationFolder) {
  VirtualScanner scanner({"name=Scanner A"});
  TwainApp lister(nullptr);
  lister.OpenDsm();
  ASSERT_NE(lister.SetDefaultSource(0), nullptr);
  // An index equal to the list's size is one past the end and gives null. The file is read after
  // this call, so the check also shows that the refused index did not replace the stored default.
  EXPECT_EQ(lister.SetDefaultSource(static_cast<uint32_t>(lister.m_DataSources.size())), nullptr);
  std::ifstream file(scanner.config / twain::kDefaultSourceFile);
  std::string name;
  std::getline(file, name);
  EXPECT_EQ(name, "Scanner A");
  // Asks the manager afresh, so the name comes from the stored choice and not from what the lister
  // remembers.
  TW_IDENTITY byDefault{};
  EXPECT_EQ(lister.Entry(false, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &byDefault), TWRC_SUCCESS);
  EXPECT_STREQ(byDefault.ProductName, "Scanner A");
  lister.CloseDsm();
}

TEST(TwainApp, OpenSourceByIdZeroTakesTheDefault) {
  VirtualScanner scanner;
  TwainAppCMD app(nullptr);
  app.OpenDsm();
  app.OpenSource(0);
  EXPECT_EQ(app.m_DSMState, 4);
  // The default source is held in a shared global and not in the object's own list, so the pointer
  // leads there. Its Id still has to match the listed source.
  EXPECT_EQ(app.m_pDataSource, &DefaultSourceIdentity);
  EXPECT_EQ(TW_UINT32{DefaultSourceIdentity.Id}, TW_UINT32{app.m_DataSources.at(0).Id});
  EXPECT_STREQ(DefaultSourceIdentity.ProductName, kVirtualScannerName);
  app.CloseDsm();
  EXPECT_EQ(app.m_DSMState, 2);
}

TEST(TwainApp, UnknownIdAndBusySourceLeaveState3) {
  {
    VirtualScanner scanner;
    TwainAppCMD app(nullptr);
    app.OpenDsm();
    // 77 is not in the list, so no source is opened and the pointer must stay null; CloseDsm then
    // has only the manager to close.
    app.OpenSource(77);
    EXPECT_EQ(app.m_DSMState, 3);
    EXPECT_EQ(app.m_pDataSource, nullptr);
    app.CloseDsm();
  }
  {
    // This scanner is listed but refuses to be opened. Its own block makes sure that the earlier
    // scanner is gone before this one is set up.
    VirtualScanner scanner({"busy=1"});
    TwainAppCMD app(nullptr);
    app.OpenDsm();
    app.OpenSource(static_cast<int32_t>(app.m_DataSources.at(0).Id));
    EXPECT_EQ(app.m_DSMState, 3);
    EXPECT_EQ(app.m_pDataSource, nullptr);
    app.CloseDsm();
  }
}

TEST(TwainApp, SecondObjectFindsTheSourceInUse) {
  VirtualScanner scanner;
  auto first = scanner.Open();
  TwainAppCMD second(nullptr);
  // Both objects may have the manager open at once; it is the source that admits one user. The
  // second therefore lists it but stays in state 3.
  second.OpenDsm();
  second.OpenSource(static_cast<int32_t>(second.m_DataSources.at(0).Id));
  EXPECT_EQ(second.m_DSMState, 3);
  second.CloseDsm();
  first->CloseDsm();
}

// CloseDsm with an image pending or being transferred: disable fails, the
// pending images are ended and reset, then disable, close the source and the
// DSM; the source can then be opened again.
TEST(TwainApp, CloseDsmFromStates6And7) {
  for (int state : {6, 7}) {
    VirtualScanner scanner({"batch=3"});
    auto app = Reach(scanner, state);
    app->CloseDsm();
    EXPECT_EQ(app->m_DSMState, 2) << state;
    // Opening again is the real proof: had the source been left enabled or open, it would be in
    // use and the state would stay at 3.
    auto again = scanner.Open();
    EXPECT_EQ(again->m_DSMState, 4) << state;
    again->CloseDsm();
  }
}

TEST(TwainApp, AbortWithPagesLeftResets) {
  // Three pages make sure some are still waiting, so the abort has something to reset.
  VirtualScanner scanner({"batch=3"});
  auto app = Reach(scanner, 6);
  TW_PENDINGXFERS pending{};
  EXPECT_EQ(app->Entry(true, DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, &pending), TWRC_SUCCESS);
  EXPECT_EQ(TW_UINT16{pending.Count}, 3);
  EXPECT_EQ(app->AbortTransfers(), TWRC_SUCCESS);
  // The count can still be asked for after the reset, and 0 shows that all three pages were
  // dropped, not just the current one.
  EXPECT_EQ(app->Entry(true, DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, &pending), TWRC_SUCCESS);
  EXPECT_EQ(TW_UINT16{pending.Count}, 0);
  // Back in state 5: the source can be disabled.
  app->m_DSMState = 5;
  app->DisableSource();
  EXPECT_EQ(app->m_DSMState, 4);
  app->CloseDsm();
}

// GetCapability checks before it calls the source. Without an open source it returns the condition
// code TWCC_SEQERROR; with a message that is not a get, it returns 1. Success is 0, so callers can
// test for that alone.
TEST(TwainApp, GuardsOfGetCapability) {
  VirtualScanner scanner;
  TwainAppCMD app(nullptr);
  app.OpenDsm();
  TW_CAPABILITY container{ICAP_PIXELTYPE, 0, nullptr};
  EXPECT_EQ(app.GetCapability(container, MSG_GET), TWCC_SEQERROR);
  app.OpenSource(static_cast<int32_t>(app.m_DataSources.at(0).Id));
  EXPECT_EQ(app.GetCapability(container, MSG_SET), 1);
  // The refused call must leave the container as it was, with no handle for the caller to free.
  EXPECT_EQ(TW_HANDLE{container.hContainer}, nullptr);
  EXPECT_EQ(TW_UINT16{container.ConType}, 0);
  app.CloseDsm();
}

TEST(LogTwainMessage, CutsAt199AndLogsTheTextAsData) {
  std::ostringstream captured;
  CLogger::Instance().SetConsole(&captured);
  // 300 characters go in. Finding a run of 199 and no run of 200 fixes the cut at exactly 199.
  LogTwainMessage("%s", std::string(300, 'x').c_str());
  // The text itself holds "%d". It must reach the log unchanged, which fails if the formatted text
  // is used as a format a second time.
  LogTwainMessage("%s", "100%d done\n");
  // The logger is shared by the whole process and `captured` is local, so the stream is detached
  // before it goes out of scope.
  CLogger::Instance().SetConsole(nullptr);
  const std::string text = captured.str();
  EXPECT_NE(text.find(std::string(199, 'x')), std::string::npos);
  EXPECT_EQ(text.find(std::string(200, 'x')), std::string::npos);
  EXPECT_NE(text.find("100%d done"), std::string::npos);
}

}  // namespace
}  // namespace velodoc::testing
