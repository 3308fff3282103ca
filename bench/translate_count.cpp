// Runs a fixed number of GetDeviceInput polls so that callgrind can count
// the instructions of one poll: translate_count [polls] [A|B]
#include <stdio.h>
#include <stdlib.h>
#include "polls.h"

int main(int argc, char** argv)
{
    long polls = argc > 1 ? atol(argv[1]) : 100000;
    char which = argc > 2 ? argv[2][0] : 'A';
    SetUpPolls(which);
    uint32_t sum = 0;
    int n = 0;
    for (long i = 0; i < polls; i++) {
        if (++n == READING_CYCLE) {
            RewindPolls();
            n = 0;
        }
        GetDeviceInput();
        sum += control.buttonstate + (uint32_t)control.axes[0] + (uint32_t)control.axes[1];
    }
    printf("%ld polls, profile %c, checksum %08x\n", polls, which, (unsigned)sum);
    return 0;
}
