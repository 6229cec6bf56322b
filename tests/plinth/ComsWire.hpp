// The remote serial service's wire format written out by hand, for test peers
// that speak it without the code under test.
#pragma once
#include "fixtures/TcpPeer.hpp"

#include <chrono>
#include <cstdint>
#include <string>

namespace comswire
{

inline std::string le32(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

inline uint32_t le32(const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(static_cast<unsigned char>(s[at + i])) << (8 * i);
    return v;
}

// A message: header {reserved, cmd, 3 zero bytes, rc, len} and the data.
inline std::string message(uint8_t cmd, const std::string& data = "", uint32_t rc = 0,
                           uint32_t reserved = 0)
{
    return le32(reserved) + std::string(1, static_cast<char>(cmd)) + std::string(3, '\0') +
           le32(rc) + le32(static_cast<uint32_t>(data.size())) + data;
}

inline std::string readBlock(uint32_t count, uint32_t timeout = 0)
{
    return le32(count) + le32(timeout) + std::string(8, '\0');
}

struct Reply
{
    bool whole = false;
    uint32_t reserved = 0;
    uint8_t cmd = 0;
    uint32_t rc = 0;
    std::string data;
};

// Reads one message from the peer.
inline Reply readReply(const fixtures::TcpPeer& peer,
                       std::chrono::milliseconds within = std::chrono::milliseconds(10000))
{
    Reply r;
    std::string head = peer.read(within, 16);
    if (head.size() < 16)
        return r;
    r.reserved = le32(head, 0);
    r.cmd = static_cast<uint8_t>(head[4]);
    r.rc = le32(head, 8);
    uint32_t len = le32(head, 12);
    r.data = len ? peer.read(within, len) : std::string();
    r.whole = r.data.size() == len;
    return r;
}

// Sends a request and reads its reply.
inline Reply ask(const fixtures::TcpPeer& peer, uint8_t cmd, const std::string& data = "")
{
    peer.send(message(cmd, data));
    return readReply(peer);
}

} // namespace comswire

#include "fixtures/StdoutCapture.hpp"

#include <gtest/gtest.h>
#include <iostream>

namespace comswire
{

// Ends the capture of standard output; when the test has failed meanwhile,
// shows what was captured (the failure messages among it).
inline std::string endCapture(fixtures::StdoutCapture& capture)
{
    std::string out = capture.text();
    if (testing::Test::HasFailure())
        std::cerr << "--- captured output ---\n" << out << "---\n";
    return out;
}

} // namespace comswire
