// The trace reader: see trace.h.
#include "trace.h"
#include "console.h"

namespace {

enum { CTRL_Z = 0x1A, SATURATED = 10000000 };

enum {
    AT_LINE_START,  // only blanks so far
    IN_NUMBER,
    AFTER_NUMBER,  // blanks after a number
    AFTER_COMMA,   // a comma (and blanks) after a number: one more must follow
    IN_COMMENT,
    DONE,
};

// EndNumber picks the name by the number's place on the line, so the order here must match the
// columns.
const char* const fieldNames[TRACE_FIELDS] = {
    "head yaw", "head pitch", "head roll", "puck pitch", "puck roll", "puck buttons",
};

// The carriage return counts as a blank, so a line that ends in CR LF is ended by the LF alone.
int IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// DONE stays set until StartTrace, so later bytes give TRACE_ENDED and leave message and
// lineNumber as the failure set them.
int Fail(TRACEREADER* r)
{
    r->state = DONE;
    return TRACE_FAILED;
}

void StartLine(TRACEREADER* r)
{
    r->state = AT_LINE_START;
    r->fields = 0;
    r->rangeFailed = 0;
}

void StartNumber(TRACEREADER* r)
{
    r->state = IN_NUMBER;
    r->tokenLength = 0;
    r->tokenBad = 0;
    r->digits = 0;
    r->negative = 0;
    r->value = 0;
}

int MissingNumber(TRACEREADER* r)
{
    // Only complete numbers are in fields: in "1,,2" the second comma finds fields at 1 and number
    // 2 is reported.
    FormatString(r->message, sizeof r->message, "number %d is missing", r->fields + 1);
    return Fail(r);
}

int WrongCount(TRACEREADER* r, const char* found)
{
    FormatString(r->message, sizeof r->message,
                 "expected 6 numbers (yaw, pitch, roll, puck pitch, roll, buttons), found %s", found);
    return Fail(r);
}

// The number just read is complete (or cut: too long to be one). Returns
// TRACE_MORE, or TRACE_FAILED when the line is wrong already.
int EndNumber(TRACEREADER* r, int cut)
{
    // At worst each of the 24 characters becomes four (\xHH), then come "..." and the terminator:
    // 24 * 4 + 4 = 100 bytes.
    char shown[TRACE_SHOWN * 4 + 4];
    ShowText(shown, sizeof shown, r->token, r->tokenLength, TRACE_SHOWN, cut);
    // A lone sign sets no tokenBad but leaves digits at 0, so both are tested.
    if (r->tokenBad || r->digits == 0) {
        FormatString(r->message, sizeof r->message, "'%s' is not a number", shown);
        return Fail(r);
    }
    // Must come before the store below: a seventh number would land past the end of values.
    if (r->fields >= TRACE_FIELDS)
        return WrongCount(r, "more");
    int k = r->fields++;
    int32_t value = r->negative ? -r->value : r->value;
    // The readings come first, the buttons last.
    int32_t low = k < TRACE_FIELDS - 1 ? TRACE_READING_LOW : TRACE_BUTTONS_LOW;
    int32_t high = k < TRACE_FIELDS - 1 ? TRACE_READING_HIGH : TRACE_BUTTONS_HIGH;
    r->values[k] = value;
    // A cut number counts as out of range whatever its value, so even 25 zeros are refused.
    if (cut || value < low || value > high) {
        // Told once the line has the right count of numbers; the first
        // one out of range is named.
        if (!r->rangeFailed)
            FormatString(r->message, sizeof r->message, "%s %s is out of range %ld..%ld", fieldNames[k], shown,
                         (long)low, (long)high);
        r->rangeFailed = 1;
        if (cut)
            return Fail(r);  // the rest of it is never read
    }
    return TRACE_MORE;
}

int EndLine(TRACEREADER* r)
{
    int fields = r->state == IN_COMMENT ? 0 : r->fields;
    // The count goes before the range: "40000 1" is told as 2 numbers found, which replaces the
    // range message. No numbers at all means a blank or comment line.
    if (fields != 0 && fields != TRACE_FIELDS) {
        char count[8];
        FormatString(count, sizeof count, "%d", fields);
        return WrongCount(r, count);
    }
    if (fields != 0 && r->rangeFailed)
        return Fail(r);
    // Failures return above this, so lineNumber still names the bad line; after a poll it is
    // already that of the next line.
    StartLine(r);
    r->lineNumber++;
    if (fields == 0)
        return TRACE_MORE;
    r->poll.headyaw = (int16_t)r->values[0];
    r->poll.headpitch = (int16_t)r->values[1];
    r->poll.headroll = (int16_t)r->values[2];
    r->poll.puckpitch = (int16_t)r->values[3];
    r->poll.puckroll = (int16_t)r->values[4];
    r->poll.puckbuttons = (int16_t)r->values[5];
    return TRACE_POLL;
}

char HexDigit(unsigned v)
{
    return (char)(v < 10 ? '0' + v : 'A' + v - 10);
}

}  // namespace

void StartTrace(TRACEREADER* r)
{
    r->lineNumber = 1;
    StartLine(r);
    r->message[0] = '\0';
}

int ReadTraceByte(TRACEREADER* r, char c)
{
    if (r->state == DONE)
        return TRACE_ENDED;
    // Tested ahead of the comment state, so a Ctrl-Z inside a comment ends the trace too.
    if (c == CTRL_Z)
        return EndTrace(r);
    if (r->state == IN_COMMENT) {
        if (c == '\n')
            return EndLine(r);
        return TRACE_MORE;
    }
    if (r->state == IN_NUMBER) {
        if (!IsBlank(c) && c != ',' && c != '\n') {
            // The token is full and c would be its 25th character, so the number is judged as cut.
            if (r->tokenLength == TRACE_SHOWN)
                return EndNumber(r, 1);
            r->token[r->tokenLength++] = c;
            if (c >= '0' && c <= '9' && !r->tokenBad) {
                r->digits++;
                // The last step taken gives at most 9999999 * 10 + 9 = 99999999, which fits
                // int32_t and is still out of range.
                if (r->value < SATURATED)
                    r->value = r->value * 10 + (c - '0');
            } else if (!((c == '-' || c == '+') && r->tokenLength == 1)) {
                // tokenLength already counts c, so a sign passes only as the first character;
                // "1-2" is bad.
                r->tokenBad = 1;
            } else {
                r->negative = c == '-';
            }
            return TRACE_MORE;
        }
        if (EndNumber(r, 0) == TRACE_FAILED)
            return TRACE_FAILED;
        // The byte that ended the number is still to be handled below, where a comma is accepted
        // only in this state.
        r->state = AFTER_NUMBER;
    }
    if (IsBlank(c))
        return TRACE_MORE;
    if (c == '\n') {
        if (r->state == AFTER_COMMA)
            return MissingNumber(r);
        return EndLine(r);
    }
    if (c == ',') {
        if (r->state != AFTER_NUMBER)
            return MissingNumber(r);
        r->state = AFTER_COMMA;
        return TRACE_MORE;
    }
    // A '#' after a number is no comment: it starts a token that fails as not a number.
    if (c == '#' && r->state == AT_LINE_START) {
        r->state = IN_COMMENT;
        return TRACE_MORE;
    }
    StartNumber(r);
    // Goes one level deep only: c is no blank, comma or line end here, so the IN_NUMBER branch
    // stores it and returns.
    return ReadTraceByte(r, c);
}

int EndTrace(TRACEREADER* r)
{
    if (r->state == DONE)
        return TRACE_ENDED;
    // A line end made up here puts an unfinished last line through the same checks as the others;
    // after a complete line it is just a blank one.
    int result = ReadTraceByte(r, '\n');
    if (result == TRACE_FAILED)
        return result;
    r->lineNumber--;  // the line end was not in the file
    r->state = DONE;
    return result == TRACE_POLL ? TRACE_POLL : TRACE_ENDED;
}

void ShowText(char* to, unsigned size, const char* text, unsigned length, unsigned shown, int cut)
{
    if (size == 0)
        return;
    unsigned n = 0;
    if (length > shown) {
        length = shown;
        cut = 1;
    }
    for (unsigned i = 0; i < length; i++) {
        // Where char is signed, bytes from 80h up would be negative and be taken for control
        // characters.
        unsigned char c = (unsigned char)text[i];
        char piece[5];
        unsigned pieceLength = 0;
        if (c < 0x20) {
            piece[pieceLength++] = '^';
            // For example 1Ah + 40h = 5Ah, so Ctrl-Z is shown as ^Z.
            piece[pieceLength++] = (char)(c + 0x40);
        } else if (c >= 0x7F) {
            piece[pieceLength++] = '\\';
            piece[pieceLength++] = 'x';
            piece[pieceLength++] = HexDigit(c >> 4);
            piece[pieceLength++] = HexDigit(c & 15);
        } else {
            piece[pieceLength++] = (char)c;
        }
        // A piece goes in whole or not at all, and one byte is kept for the terminator.
        if (n + pieceLength >= size)
            break;
        for (unsigned k = 0; k < pieceLength; k++)
            to[n++] = piece[k];
    }
    if (cut) {
        for (int k = 0; k < 3 && n + 1 < size; k++)
            to[n++] = '.';
    }
    to[n] = '\0';
}
