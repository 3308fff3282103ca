// Shared set-up of the translation benchmarks: one profile with its
// default settings, a driver that answers at 0x60, and a fixed cycle of
// readings that exercises every branch of the translation.
#ifndef ZAVI_BENCH_POLLS_H
#define ZAVI_BENCH_POLLS_H

#include "bridge.h"
#include "standins.h"

enum { READING_CYCLE = 256 };

inline void SetUpPolls(char which)
{
    StartStandinProfile(which == 'B' ? 'B' : 'A');
    standinCapture = 1;
    ClearControl();
    standinDriver.present = 1;
    standinDriver.id = 0x60;
    functionMask = 0x6000;
    // A small linear congruential generator: the same readings every run.
    uint32_t seed = 12345;
    for (int i = 0; i < READING_CYCLE; i++) {
        int16_t v[6];
        for (int k = 0; k < 6; k++) {
            seed = seed * 1103515245u + 12345u;
            v[k] = (int16_t)(seed >> 16);
        }
        STANDINREADING r = {v[0],
                            (int16_t)(v[1] % 6000),
                            (int16_t)(v[2] % 4000),
                            (int16_t)(v[3] % 4000),
                            (int16_t)(v[4] % 3000),
                            (int16_t)(v[5] & 7)};
        standinDriver.readings.push_back(r);
    }
    standinDriver.calls.reserve(2 * READING_CYCLE);
}

// Starts the reading cycle again and forgets the recorded calls, so that
// the stand-in driver never grows.
inline void RewindPolls()
{
    standinDriver.headNext = standinDriver.puckNext = 0;
    standinDriver.calls.clear();
}

#endif
