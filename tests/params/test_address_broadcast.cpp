// The address-assignment broadcast: handed straight to the USB bridge as one control frame
// to the broadcast address, whatever the link flags say, and without waiting or pausing.

#include "link/LinkFixture.h"
#include "params/ServiceValues.h"

namespace kelvix::params {
namespace {

using link::test::parseRequest;
using link::test::Req;

class AddressBroadcast : public link::test::LinkFixture {
protected:
    DeviceServiceValues values{*link};
};

TEST_F(AddressBroadcast, GoesStraightToTheBridgeAsOneControlFrame)
{
    // The address-assignment mode runs on a USB device that was opened but never identified.
    for (const bool linkOpen : {true, false}) {
        SCOPED_TRACE(linkOpen ? "link flag set" : "link flag clear");
        state.linkOpen = linkOpen;
        bridge->writes.clear();
        slept.clear();
        const std::uint16_t before = link->communicationSequenceNumber;

        EXPECT_EQ(values.broadcastSetAddress(0x1234, 77, 0, 9), CommandResult::Done);

        ASSERT_EQ(bridge->writes.size(), 1u);
        const Req r = parseRequest(bridge->writes[0]);
        EXPECT_EQ(r.type, link::kControlFrame);
        EXPECT_EQ(r.address, link::kBroadcastAddress);
        EXPECT_EQ(r.seq, static_cast<std::uint16_t>(before + 1));
        EXPECT_EQ(r.payload, "SA000012340000004D0009");
        EXPECT_EQ(link->communicationSequenceNumber, r.seq);
        EXPECT_TRUE(slept.empty()) << "no pause after the broadcast";
        EXPECT_EQ(bridge->rounds, 0) << "no reply is awaited";
        EXPECT_TRUE(trace.isEmpty());
    }
}

}  // namespace
}  // namespace kelvix::params
