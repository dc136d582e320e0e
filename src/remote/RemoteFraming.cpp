/*
 * Implements the framing declared in RemoteFraming.h: bytes become text one character each, a
 * message body is cut from the receive buffer, and the built reply becomes wire text with its
 * placeholder resolved.
 */
#include "remote/RemoteFraming.h"

namespace kelvix::remote {

QString decodeWire(const char* data, qsizetype size)
{
    return QString::fromLatin1(data, size);
}

QByteArray encodeAscii(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text)
        bytes.append(c.unicode() > 0x7F ? '?' : static_cast<char>(c.unicode()));
    return bytes;
}

std::optional<QString> takeMessage(QString& buffer)
{
    for (;;) {
        const qsizetype cr = buffer.indexOf(QChar(u'\r'));
        if (cr < 0)
            return std::nullopt;
        // When the carriage return is at 0 there is nothing to search. Otherwise the search runs
        // backwards from just before it, so "x>a>b\r" gives the body "b".
        const qsizetype start = cr == 0 ? -1 : buffer.lastIndexOf(QChar(u'>'), cr - 1);
        if (start < 0) {
            buffer.remove(0, cr + 1);  // a carriage return with no ">" before it ends stray text
            continue;
        }
        QString body = buffer.mid(start + 1, cr - start - 1);
        // Clearing drops any text after the carriage return as well.
        buffer.clear();
        return body;
    }
}

QString finishReply(QString reply, LinkAtSend link)
{
    const QString resolved = link.serviceComOk            ? QStringLiteral("OK")
                             : link.wrongVersionConnected ? QStringLiteral("WORNG_VERSION_CONNECTED")
                                                          : QStringLiteral("ERROR COM");
    reply.replace(QLatin1String(kComPlaceholder), resolved);
    reply.chop(1);
    reply += QLatin1String("\r\n");
    return reply;
}

}  // namespace kelvix::remote
