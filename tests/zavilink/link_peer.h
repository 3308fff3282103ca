// The link's tests on real sockets: a local TCP listener in place of
// DOSBox's null-modem port and a UDP sender in place of the tracker.
#ifndef ZAVI_LINK_PEER_H
#define ZAVI_LINK_PEER_H

#include <gtest/gtest.h>
#include <array>
#include <cstring>
#include <future>
#include <thread>
#include "cli.h"
#include "link.h"

// A local TCP listener in place of DOSBox, and a UDP sender in place of
// the tracker. Every wait has a limit, so a broken link fails the test
// instead of hanging it.
struct PEER {
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor{io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
    asio::ip::tcp::socket connection{io};
    asio::ip::udp::socket sender{io, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
    FRAMEDECODER decoder;
    // Bytes received and not yet decoded. They are read as they come, not
    // one by one: a read is slow where the sockets go through a server
    // (Wine), and the frames would reach the test later than sent.
    std::array<uint8_t, 256> received;
    size_t receivedAt = 0, receivedEnd = 0;
};

const std::chrono::seconds patience(10);

// The command line "zavilink" + args: without problem, true when it is
// accepted, with *options; with problem, checks that it is refused with
// exactly that message, and returns false.
inline bool ParsesAs(const std::vector<const char*>& args, const char* problem, LINKOPTIONS* options)
{
    std::vector<const char*> argv = {"zavilink"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string said;
    int result = ParseArguments((int)argv.size(), argv.data(), options, &said);
    if (problem) {
        EXPECT_EQ(result, ARGS_BAD);
        EXPECT_EQ(said, problem);
        return false;
    }
    EXPECT_EQ(result, ARGS_RUN) << said;
    return result == ARGS_RUN;
}

// A pose datagram: six little-endian doubles.
inline std::vector<uint8_t> Datagram(const double (&values)[6])
{
    std::vector<uint8_t> bytes;
    for (double value : values) {
        uint64_t bits;
        memcpy(&bits, &value, sizeof bits);
        for (int i = 0; i < 8; i++)
            bytes.push_back((uint8_t)(bits >> (8 * i)));  // little-endian
    }
    return bytes;
}

inline bool Accept(PEER* peer)
{
    bool done = false;
    peer->connection = asio::ip::tcp::socket(peer->io);
    peer->receivedAt = peer->receivedEnd = 0;
    peer->acceptor.async_accept(peer->connection, [&done](const asio::error_code& error) { done = !error; });
    peer->io.restart();
    peer->io.run_for(patience);
    if (!done)
        peer->acceptor.cancel();
    peer->io.run();  // let the cancelled handler finish
    return done;
}

// Reads until a whole valid frame has come; false on a closed connection
// or when none comes within `within`.
inline bool ReadFrame(PEER* peer, LINKFRAME* frame, LINKCLOCK::duration within = patience)
{
    LINKCLOCK::time_point giveUp = LINKCLOCK::now() + within;
    for (;;) {
        while (peer->receivedAt < peer->receivedEnd)
            if (FeedFrameDecoder(&peer->decoder, peer->received[peer->receivedAt++], frame) == 1)
                return true;
        if (LINKCLOCK::now() >= giveUp)
            return false;
        size_t got = 0;
        peer->connection.async_read_some(
            asio::buffer(peer->received),
            [&got](const asio::error_code& error, size_t count) { got = error ? 0 : count; });
        peer->io.restart();
        peer->io.run_for(giveUp - LINKCLOCK::now());
        if (!got) {
            peer->connection.cancel();
            peer->io.run();
            return false;
        }
        peer->receivedAt = 0;
        peer->receivedEnd = got;
    }
}

// Sends the driver's report: frames up to ack taken, and with served set,
// the frame of the reading served.
inline void SendReport(PEER* peer, uint16_t ack, int served = -1)
{
    LINKFRAME report = {ack, FRAME_REPORT, 0, 0, 0, 0, 0, 0};
    if (served >= 0) {
        report.flags |= FRAME_SERVED;
        report.served = (uint16_t)served;
    }
    uint8_t wire[FRAME_WIRE_SIZE];
    asio::write(peer->connection, asio::buffer(wire, EncodeFrame(&report, wire)));
}

inline void SendDatagram(PEER* peer, LINK* link, const std::vector<uint8_t>& bytes)
{
    asio::ip::udp::endpoint to(asio::ip::make_address("127.0.0.1"), ListenPort(link));
    peer->sender.send_to(asio::buffer(bytes), to);
}

// A value of the running link, read on its own thread.
template <typename READ> inline unsigned long ReadOnLinkThread(LINK* link, READ read)
{
    std::promise<unsigned long> value;
    asio::post(link->io, [&] { value.set_value(read()); });
    return value.get_future().get();
}

inline LINKOPTIONS LocalOptions(PEER* peer)
{
    LINKOPTIONS options;
    options.listen = {"127.0.0.1", 0};
    options.dosbox = {"127.0.0.1", peer->acceptor.local_endpoint().port()};
    options.rate = 1000;
    return options;
}

// Opens the link to the peer with LocalOptions, runs it on *runner and
// accepts its connection; false, the test failed, when either fails.
inline bool StartLink(PEER* peer, LINK* link, std::thread* runner)
{
    ResetFrameDecoder(&peer->decoder);
    std::string problem;
    if (!OpenLink(link, LocalOptions(peer), nullptr, &problem)) {
        ADD_FAILURE() << problem;
        return false;
    }
    *runner = std::thread(RunLink, link);
    if (Accept(peer))
        return true;
    ADD_FAILURE() << "the link never connected";
    asio::post(link->io, [link] { StopLink(link); });
    runner->join();
    return false;
}

#endif
