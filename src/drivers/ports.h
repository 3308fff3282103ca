// The PC's I/O ports, as the serial driver's portable code reaches them:
// the instructions themselves on DOS; on the host, functions the tests
// define over a model of the hardware.
#ifndef ZAVI_PORTS_H
#define ZAVI_PORTS_H

#include <stdint.h>

#ifdef ZAVI_DOS
#include "dosprog.h"
#else
uint8_t InPort(uint16_t port);
void OutPort(uint16_t port, uint8_t value);
#endif

#endif
