/*
 * Reassembles length-prefixed messages from pieces of any size, and builds such messages for
 * sending. Feed gathers the length and then the body in m_pending, which carries a half-received
 * message over to the next call, and passes each finished body to the sink before it returns. The
 * first error is final: it stays in m_error, and Feed and Finish return false from then on.
 */
#include "common/message_framer.h"

#include <algorithm>

namespace frame {

namespace {

constexpr std::size_t kLengthBytes = 4;

std::uint32_t ReadLength(std::string_view bytes) {
    std::uint32_t length = 0;
    // Lowest byte first: 01 02 00 00 gives 1 + 2 * 256 = 513. The cast to unsigned char keeps a
    // byte such as FF at 255 instead of -1.
    for (std::size_t k = 0; k < kLengthBytes; ++k)
        length |= std::uint32_t{static_cast<unsigned char>(bytes[k])} << (8 * k);
    return length;
}

}  // namespace

bool MessageFramer::Feed(std::string_view bytes) {
    if (!m_error.empty()) return false;
    while (!bytes.empty()) {
        // The length first, then the body; each taken as far as the bytes at hand go.
        if (m_pending.size() < kLengthBytes) {
            const std::size_t take = std::min(kLengthBytes - m_pending.size(), bytes.size());
            m_pending.append(bytes.substr(0, take));
            bytes.remove_prefix(take);
            if (m_pending.size() < kLengthBytes) break;
            const std::uint32_t length = ReadLength(m_pending);
            // Tested before the reserve below, so an oversized length allocates nothing; a length
            // equal to the bound passes.
            if (length > kMaxMessageBytes) {
                m_error = "an action message of " + std::to_string(length) + " bytes is longer than " +
                          std::to_string(kMaxMessageBytes) + ": no more actions are read";
                m_pending.clear();
                return false;
            }
            m_pending.reserve(kLengthBytes + length);
        }
        // Read again on each round because a body may be continued by a later call. With length 0,
        // take is 0 and the empty message goes out at once.
        const std::size_t length = ReadLength(m_pending);
        const std::size_t take = std::min(kLengthBytes + length - m_pending.size(), bytes.size());
        m_pending.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        if (m_pending.size() == kLengthBytes + length) {
            std::string message = m_pending.substr(kLengthBytes);
            // Emptied before the sink runs, so the next message starts clean.
            m_pending.clear();
            m_onMessage(std::move(message));
        }
    }
    return true;
}

bool MessageFramer::Finish() {
    if (!m_error.empty()) return false;
    if (m_pending.empty()) return true;
    // The count includes the length bytes that came.
    m_error = "the action stream ended inside a message (" + std::to_string(m_pending.size()) +
              " bytes of it came): no more actions are read";
    m_pending.clear();
    return false;
}

std::string FramedMessage(std::string_view body) {
    std::string message(4, '\0');
    const auto length = static_cast<std::uint32_t>(body.size());
    for (int byte = 0; byte < 4; ++byte) message[byte] = static_cast<char>((length >> (8 * byte)) & 0xFF);
    message.append(body);
    return message;
}

}  // namespace frame
