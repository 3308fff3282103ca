// The senders poses come from; see link_senders.h.
#include "link_senders.h"
#include <algorithm>
#include "options.h"

namespace {

using std::chrono::milliseconds;

const size_t otherSendersKept = 32;

}  // namespace

bool FromFollowedSender(LINKSENDERS* senders, const asio::ip::udp::endpoint& sender, LINKCLOCK::time_point now)
{
    auto& others = senders->others;
    auto forget = [&others](auto gone) {
        others.erase(std::remove_if(others.begin(), others.end(), gone), others.end());
    };
    // With the followed sender last heard at 0 ms, another's datagram at 999 ms is only noted; one
    // at 1000 ms takes over and passes the test below, so it already counts.
    if (!senders->following || now - senders->followedAt >= milliseconds(SENDER_SILENT_MS)) {
        senders->followed = sender;
        senders->following = true;
        // The new one may have been noted while it was ignored; left there, SendersHeard would
        // count it twice.
        forget([senders](const auto& other) { return other.first == senders->followed; });
    }
    if (sender == senders->followed) {
        senders->followedAt = now;
        return true;
    }
    // The others heard within the last while, at most a few: a flood from
    // many ports keeps no more.
    forget([now](const auto& other) { return now - other.second >= milliseconds(SENDER_SILENT_MS); });
    for (auto& other : others) {
        if (other.first == sender) {
            other.second = now;
            return false;
        }
    }
    // Refreshing an entry keeps its place, so the one dropped is the one noted earliest, even if
    // it sent just now.
    if (others.size() >= otherSendersKept)
        others.erase(others.begin());
    others.emplace_back(sender, now);
    return false;
}

unsigned SendersHeard(const LINKSENDERS* senders)
{
    if (!senders->following)
        return 0;
    LINKCLOCK::time_point now = LINKCLOCK::now();
    unsigned heard = 1;
    // Outdated entries are removed only when an ignored datagram comes in, so their age is checked
    // again here.
    for (const auto& other : senders->others)
        heard += now - other.second < milliseconds(SENDER_SILENT_MS);
    return heard;
}

std::string FollowedSender(const LINKSENDERS* senders)
{
    return FormatHostPort(senders->followed.address().to_string(), senders->followed.port());
}
