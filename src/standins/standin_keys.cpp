// Key input on the host: a scripted queue, then standard input.
#include "standins.h"
#include <unistd.h>
#include "os.h"

std::vector<int> standinKeys;
int standinKeysFromInput = 1;  // a host build of the bridge reads the terminal
int standinKeysExhausted;

namespace {

enum { KEY_ENTER = 13 };

int ReadInputByte(int waitMs)
{
    if (waitMs >= 0 && !WaitForStandardInput(waitMs))
        return -1;
    unsigned char c;
    return read(0, &c, 1) == 1 ? c : -1;
}

}  // namespace

int ReadKeyCode()
{
    if (!standinKeys.empty()) {
        int key = standinKeys.front();
        standinKeys.erase(standinKeys.begin());
        return key;
    }
    if (!standinKeysFromInput) {
        standinKeysExhausted = 1;
        return KEY_ENTER;
    }
    int c = ReadInputByte(-1);
    if (c < 0)
        return KEY_ENTER;
    if (c != KEY_ESCAPE)
        return c;
    // A terminal sends cursor and function keys as Escape followed at once
    // by '[' or 'O' and more bytes; such a key is read whole and is never
    // taken for Escape itself.
    int next = ReadInputByte(0);
    if (next != '[' && next != 'O')
        return KEY_ESCAPE;
    int last = next;
    while ((last = ReadInputByte(0)) >= 0) {
        if ((last >= 'A' && last <= 'Z') || (last >= 'a' && last <= 'z') || last == '~')
            break;
    }
    return KEY_EXTENDED | (last < 0 ? next : last);
}
