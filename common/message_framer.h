#pragma once

// Cuts a stream between the element and its renderer into messages: each is a 4-byte little-endian length N
// followed by N bytes. Bytes arrive in pieces of any size; whole messages come out in order.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace frame {

// `body` as one message of the stream.
std::string FramedMessage(std::string_view body);

// The longest message either side sends.
inline constexpr std::uint32_t kMaxMessageBytes = 2 * 1024 * 1024;

class MessageFramer {
public:
    using MessageSink = std::function<void(std::string message)>;

    explicit MessageFramer(MessageSink onMessage) : m_onMessage(std::move(onMessage)) {}

    // Takes the next bytes of the stream and hands on every message they complete. False once the stream
    // is broken (a length over the bound); then Error says why and nothing more is taken.
    bool Feed(std::string_view bytes);
    // The stream has ended: false when it ended inside a message (Error says so) or was broken.
    bool Finish();

    const std::string& Error() const { return m_error; }

private:
    MessageSink m_onMessage;
    std::string m_pending;  // the bytes of the message under way, its length first
    std::string m_error;
};

}  // namespace frame
