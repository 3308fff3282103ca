// Finding TRACKSIM's resident copy and its mailbox; see trackmailbox.h.
#include "trackmailbox.h"
#include "dos.h"
#include "dosprog.h"
#include "platform.h"

namespace {

// The signatures and versions the header and the mailbox begin with.
const char headerMark[] = "TRACKSIM\x01";
// The explicit \x01 and the literal's closing zero together form the version word 1, low byte
// first, so sizeof counts 8 + 2 = 10 bytes, right up to `sequence`.
const char mailboxMark[] = "ZAVIPOSE\x01";
static_assert(sizeof headerMark == offsetof(TRACKHEADER, state) && TRACK_HEADER_VERSION == 1,
              "the header's mark: its signature and version");
static_assert(sizeof mailboxMark == offsetof(TRACKMAILBOX, sequence) && TRACK_MAILBOX_VERSION == 1,
              "the mailbox's mark: its signature and version");

}  // namespace

int FindTrackHeader(TRACKHEADER* header, uint16_t* segment)
{
    uint32_t entry = GetVector(TRACK_DRIVER_VECTOR);
    // The mark is compared 16 bytes below the entry; the cast makes the size signed before it is
    // negated.
    uint16_t seg = ResidentCopyAt(entry, ANY_ENTRY, -(int16_t)sizeof *header, headerMark, sizeof headerMark);
    if (!seg)
        return 0;
    ReadFar(seg, (uint16_t)(FarOffset(entry) - sizeof *header), header, sizeof *header);
    *segment = seg;
    return 1;
}

int FindTrackMailbox(uint16_t* segment, uint16_t* offset)
{
    // Works on locals, so a header without a valid mailbox leaves both of the caller's outputs
    // untouched.
    TRACKHEADER header;
    uint16_t seg;
    if (!FindTrackHeader(&header, &seg) || header.mailbox == 0 ||
        !HasMark(seg, header.mailbox, mailboxMark, sizeof mailboxMark))
        return 0;
    *segment = seg;
    *offset = header.mailbox;
    return 1;
}
