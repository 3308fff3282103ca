// Finding TRACKSIM's resident copy and its mailbox; see trackmailbox.h.
#include "trackmailbox.h"
#include "dosprog.h"
#include "platform.h"

namespace {

int SameBytes(const char* a, const char* b, unsigned n)
{
    for (unsigned i = 0; i < n; i++)
        if (a[i] != b[i])
            return 0;
    return 1;
}

}  // namespace

int FindTrackHeader(TRACKHEADER* header, uint16_t* segment)
{
    uint32_t vector = GetVector(TRACK_DRIVER_VECTOR);
    uint16_t seg = (uint16_t)(vector >> 16), off = (uint16_t)vector;
    if (off < sizeof *header)
        return 0;
    ReadFar(seg, (uint16_t)(off - sizeof *header), header, sizeof *header);
    if (!SameBytes(header->signature, "TRACKSIM", sizeof header->signature) || header->version != TRACK_HEADER_VERSION)
        return 0;
    *segment = seg;
    return 1;
}

int FindTrackMailbox(uint16_t* segment, uint16_t* offset)
{
    TRACKHEADER header;
    uint16_t seg;
    if (!FindTrackHeader(&header, &seg) || header.mailbox == 0)
        return 0;
    TRACKMAILBOX mailbox;
    ReadFar(seg, header.mailbox, &mailbox, sizeof mailbox);
    if (!SameBytes(mailbox.signature, "ZAVIPOSE", sizeof mailbox.signature) || mailbox.version != TRACK_MAILBOX_VERSION)
        return 0;
    *segment = seg;
    *offset = header.mailbox;
    return 1;
}
