#pragma once
// The remote protocol's framing, as pure functions on text. A request is ">" BODY CR (text
// before the ">" is ignored); the body holds sub-commands separated by "<", each made of
// fields separated by "|". A reply is ">" PART "<" PART ... CR LF, every byte ASCII.

#include <QByteArray>
#include <QString>

#include <optional>

namespace kelvix::remote {

// The placeholder a reply part may hold; resolved when the reply is sent.
inline constexpr char kComPlaceholder[] = "!OK_IF_NO_COM_ERROR!";

// Received bytes as text, one character per byte (Latin-1), so that no byte is lost: the
// command set reads a byte above 0x7F as "?", except in a file path, which it takes in the
// file system's encoding.
QString decodeWire(const char* data, qsizetype size);
// Reply text as bytes: a character outside ASCII becomes "?".
QByteArray encodeAscii(const QString& text);

// Takes the first complete message out of the receive buffer. The body is the text strictly
// between the last ">" before the first carriage return and that carriage return; once a body
// is taken, the whole buffer is cleared (a second message in it is dropped). Text up to and
// including a carriage return with no ">" before it is dropped, so that later messages are
// still found. Nothing (and the buffer kept) while no complete message is present.
std::optional<QString> takeMessage(QString& buffer);

// What the placeholder stands for when the reply is sent.
struct LinkAtSend {
    bool serviceComOk = false;
    bool wrongVersionConnected = false;
};

// The reply under construction (">" and each part followed by "<") as it goes on the wire:
// the placeholder resolved, the last character (the final "<", or the lone ">" when no part
// was added) removed, CR LF appended.
QString finishReply(QString reply, LinkAtSend link);

}  // namespace kelvix::remote
