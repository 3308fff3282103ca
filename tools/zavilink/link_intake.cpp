// zavilink's UDP intake; see link_intake.h.
#include "link_intake.h"
#include "os.h"
#include "link.h"

namespace {

using std::chrono::duration;
using std::chrono::milliseconds;

// Datagrams read at most at one go, after the one that came: more than a
// system's receive buffer holds of poses.
const unsigned drainedMost = 1024;

// The datagram just received (count bytes, or the receive's error):
// counted as ignored or bad, or, a pose from the sender followed, the
// newest in *pose (*have) with how long ago it arrived in *age (0 where
// the system does not say), one found before it counted stale.
void TakeDatagram(LINK* link, const asio::error_code& error, size_t count, POSE* pose, bool* have,
                  LINKCLOCK::duration* age)
{
    // Other errors (a port-unreachable report on some systems) concern
    // no datagram.
    if (error && error != asio::error::message_size)
        return;
    LINKINTAKE* intake = &link->intake;
    LINKCLOCK::time_point now = LINKCLOCK::now();
    intake->datagramAt = now;
    POSE taken;
    DATAGRAM kind = error ? DATAGRAM_OTHER : ParseDatagram(intake->datagram.data(), count, &taken);
    if (!FromFollowedSender(&link->senders, intake->sender, now) || kind == DATAGRAM_OTHER) {
        link->totals.ignored++;
    } else if (kind == DATAGRAM_BAD_POSE) {
        link->totals.bad++;
    } else {
        link->totals.stale += *have;
        *pose = taken;
        *have = true;
        double seconds = intake->datagramAges ? DatagramAge((intptr_t)intake->udp.native_handle()) : -1;
        *age = std::chrono::duration_cast<LINKCLOCK::duration>(duration<double>(seconds > 0 ? seconds : 0));
    }
}

}  // namespace

bool ListenForPoses(LINKINTAKE* intake, const HOSTPORT& listen, bool* taken, std::string* problem)
{
    asio::error_code error;
    asio::ip::udp::endpoint endpoint(asio::ip::make_address(listen.host, error), listen.port);
    if (!error)
        intake->udp.open(endpoint.protocol(), error);
    if (!error)
        intake->udp.bind(endpoint, error);
    // What waits behind a datagram is read at once, without waiting; when
    // each arrived is noted where the system can.
    if (!error)
        intake->udp.non_blocking(true, error);
    if (!error)
        intake->datagramAges = NoteDatagramArrivals((intptr_t)intake->udp.native_handle());
    if (!error)
        return true;
    asio::error_code ignored;
    intake->udp.close(ignored);
    *taken = error == asio::error::address_in_use;
    if (*taken)
        *problem = "UDP port " + std::to_string(listen.port) + " is in use (another zavilink, or opentrack listening?)";
    else
        *problem =
            "cannot listen for poses on UDP " + FormatHostPort(listen.host, listen.port) + ": " + error.message();
    return false;
}

void StartReceive(LINK* link)
{
    LINKINTAKE* intake = &link->intake;
    intake->udp.async_receive_from(
        asio::buffer(intake->datagram), intake->sender, [link, intake](const asio::error_code& error, size_t count) {
            if (link->stopping || error == asio::error::operation_aborted || !intake->udp.is_open())
                return;
            POSE pose;
            bool have = false;
            LINKCLOCK::duration age{};
            TakeDatagram(link, error, count, &pose, &have, &age);
            // What waits behind it came later: after a while without
            // reading (zavilink stopped, the laptop asleep) the system's
            // buffer holds poses from long ago, and only the newest one
            // waiting counts. A flood is read a bufferful at a time.
            for (unsigned i = 0; i < drainedMost; i++) {
                asio::error_code next;
                size_t size = intake->udp.receive_from(asio::buffer(intake->datagram), intake->sender, 0, next);
                if (next == asio::error::would_block || next == asio::error::try_again || !intake->udp.is_open())
                    break;
                TakeDatagram(link, next, size, &pose, &have, &age);
            }
            // Even the newest may have waited long: the system's buffer
            // keeps the first datagrams of a stop and drops the later
            // ones. One that arrived too long ago to count as live is the
            // newest pose all the same, but goes out as none.
            if (have) {
                TakePose(link, pose, age);
                TrySend(link);
            }
            StartReceive(link);
        });
}

uint16_t ListenPort(const LINK* link)
{
    asio::error_code error;
    return link->intake.udp.local_endpoint(error).port();
}

void TakePose(LINK* link, const POSE& pose, LINKCLOCK::duration age)
{
    LINKNEWEST* newest = &link->newest;
    // One that replaces a pose the closed window held back: the line is
    // full.
    if (newest->fresh && link->connection.connected &&
        Unacknowledged(&link->pace) >= link->connection.line.description.window)
        link->pace.lastHeldBack = LINKCLOCK::now();
    if (IsZeroPose(pose) && !(newest->havePose && IsZeroPose(newest->pose)))
        newest->zeroSince = LINKCLOCK::now();
    newest->pose = pose;
    newest->poseTime = LINKCLOCK::now() - age;
    newest->havePose = true;
    newest->fresh = age < milliseconds(POSE_FRESH_MS);
    link->totals.poses++;
}

bool ZerosFlagged(const LINKNEWEST* newest, LINKCLOCK::time_point now)
{
    return newest->havePose && IsZeroPose(newest->pose) && now - newest->zeroSince >= milliseconds(ZEROS_FLAG_MS);
}
