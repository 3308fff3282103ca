// The senders poses come from: one at a time, the first one heard,
// followed until it has been silent for SENDER_SILENT_MS; datagrams of
// others are ignored meanwhile, and the status line says how many are
// heard.
#ifndef ZAVI_LINK_SENDERS_H
#define ZAVI_LINK_SENDERS_H

#include <asio.hpp>
#include <string>
#include <utility>
#include <vector>
#include "link_base.h"

enum { SENDER_SILENT_MS = 1000 };

struct LINKSENDERS {
    // The sender the poses are taken from, and when it last sent; others
    // heard meanwhile, with when each last sent.
    asio::ip::udp::endpoint followed;
    bool following = false;
    LINKCLOCK::time_point followedAt;
    std::vector<std::pair<asio::ip::udp::endpoint, LINKCLOCK::time_point>> others;
};

// Whether a datagram from sender, received now, comes from the sender
// followed: the first one heard, until it has been silent for
// SENDER_SILENT_MS, when the next one heard is followed. Others are noted
// as heard.
bool FromFollowedSender(LINKSENDERS* senders, const asio::ip::udp::endpoint& sender, LINKCLOCK::time_point now);

// How many senders were heard in the last SENDER_SILENT_MS: the one
// followed and the others; 0 before any.
unsigned SendersHeard(const LINKSENDERS* senders);

// The sender followed, as host:port.
std::string FollowedSender(const LINKSENDERS* senders);

#endif
