// zavilink's UDP intake: the poses that come in on its UDP port, from the
// sender followed (link_senders.h). Of the datagrams waiting to be read,
// only the newest pose counts: after a while without reading (zavilink
// stopped, the laptop asleep) the older ones are long out of date, and
// they are dropped, counted stale. Where the system says when a datagram
// arrived, a newest one that waited too long to count as live goes out
// as no live pose.
#ifndef ZAVI_LINK_INTAKE_H
#define ZAVI_LINK_INTAKE_H

#include <asio.hpp>
#include <array>
#include <string>
#include "link_base.h"
#include "options.h"

struct LINKINTAKE {
    explicit LINKINTAKE(asio::io_context* io) : udp(*io)
    {
    }
    asio::ip::udp::socket udp;
    asio::ip::udp::endpoint sender;               // of the datagram just received
    std::array<uint8_t, 64> datagram;             // longer datagrams arrive cut, and are ignored
    bool datagramAges = false;                    // the system says when each datagram arrived
    LINKCLOCK::time_point startedAt, datagramAt;  // when the link opened; the last datagram
};

// Opens the UDP port the poses come in on. Returns false when it cannot
// be had, with a one-line *problem, and *taken set when the port is in
// use.
bool ListenForPoses(LINKINTAKE* intake, const HOSTPORT& listen, bool* taken, std::string* problem);

// Receives the datagrams from now on, until the link stops.
void StartReceive(LINK* link);

// The UDP port poses are received on (the one chosen, when 0 was asked).
uint16_t ListenPort(const LINK* link);

// A valid pose from the sender becomes the newest, counted and not yet
// sent (the receive handler then sends it, QueueFrame); one that arrived
// `age` ago, too long to count as live, is the newest but goes out as no
// live pose.
void TakePose(LINK* link, const POSE& pose, LINKCLOCK::duration age = LINKCLOCK::duration::zero());

#endif
