// The remote protocol as the server runs it, without a socket: received bytes, cut into
// reads of varying size, decoded and framed into messages; each message dispatched by the
// command set against a fake engine; the reply finished and encoded for the wire.
//
// Invariants: every reply is ASCII, ends with CR LF and holds no other carriage return (the
// client reads up to it), a message body never holds a carriage return, and a reply has at
// most one part more than a message may run sub-commands and stays near its size bound.

#include "FuzzCheck.h"

#include "remote/FakeRemoteEngine.h"
#include "remote/RemoteCommands.h"
#include "remote/RemoteFraming.h"

#include <QLocale>

#include <bit>

using namespace kelvix;
using kelvix::fuzz::require;

namespace {

// Received text kept without a carriage return before the server drops the client.
constexpr qsizetype kMaxPending = 64 * 1024;

void configure(test::FakeRemoteEngine& engine, fuzz::Input& in)
{
    const std::uint8_t state = in.byte();
    engine.linkUp = state & 0x01;
    engine.wrongVersion = state & 0x02;
    engine.resetPending = state & 0x04;
    engine.flashReady = state & 0x08;
    if (state & 0x10)
        engine.failure = QStringLiteral("the file is locked\r\nby another program");
    if (state & 0x20)
        engine.meta = remote::ParameterMeta{static_cast<std::uint8_t>(in.byte() % 3), in.u32()};
    engine.update.state = static_cast<remote::FirmwareUpdateState>((state >> 6) & 0x03);
    engine.update.progress = in.byte();
    engine.update.progressMaximum = in.byte();
    engine.update.errorText = QStringLiteral("Verify failed\nat line 3");
    const std::uint8_t points = in.byte() % 4;
    for (std::uint8_t p = 0; p < points; ++p) {
        remote::SamplePoint point{};
        for (float& v : point)
            v = std::bit_cast<float>(in.u32());
        engine.samples.push_back(point);
    }
    engine.raw[QStringLiteral("CH1 Object Temperature")] = QStringLiteral("25.5");
}

void checkReply(const QByteArray& wire)
{
    using remote::RemoteCommands;
    require(wire.count('<') <= RemoteCommands::kMaxSubCommands,
            "a reply has at most one part per sub-command run, and one more");
    // The parts other than sample data are short or echo the message, which is bounded itself.
    require(wire.size() <= RemoteCommands::kMaxReplyChars + 2 * kMaxPending, "a reply stays bounded");
    require(wire.endsWith("\r\n"), "a reply ends with CR LF");
    require(wire.indexOf('\r') == wire.size() - 2, "a reply holds no other carriage return");
    for (const char c : wire)
        require(static_cast<unsigned char>(c) <= 0x7F, "a reply is ASCII");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input in(data, size);
    test::FakeRemoteEngine engine;
    configure(engine, in);
    const std::uint8_t readSize = in.byte();
    const QLocale locale = readSize & 0x80 ? QLocale(QLocale::German, QLocale::Germany) : QLocale::c();
    remote::RemoteCommands commands(engine, locale);

    QString received;
    const std::size_t chunk = 1 + (readSize & 0x3F);
    while (in.size() > 0) {
        const std::string_view read = in.take(chunk);
        received += remote::decodeWire(read.data(), static_cast<qsizetype>(read.size()));
        if (const std::optional<QString> body = remote::takeMessage(received)) {
            require(!body->contains(QLatin1Char('\r')), "a message body holds no carriage return");
            const QString reply = commands.ProcessMessage(*body);
            checkReply(remote::encodeAscii(remote::finishReply(
                reply, {.serviceComOk = engine.linkUp, .wrongVersionConnected = engine.wrongVersion})));
        } else if (received.size() > kMaxPending) {
            received.clear();
        }
    }
    return 0;
}
