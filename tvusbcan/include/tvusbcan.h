/* tvusbcan: driver library of the two-channel WCAN-1 USB-to-CAN adapter.
 *
 * One adapter is open per process. Open it, start channels 1 and 2, then receive and
 * transmit; close at the end. Every function returns 0 or a count on success and a small
 * negative code on failure (see each function). */
#ifndef TVUSBCAN_H
#define TVUSBCAN_H

#include <stdint.h>

#include "adapterframe.h"

#if defined(_WIN32)
#if defined(TVUSBCAN_BUILDING)
#define TVUSBCAN_API __declspec(dllexport)
#else
#define TVUSBCAN_API __declspec(dllimport)
#endif
#else
#define TVUSBCAN_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* 0 opened or already open; -1 no such adapter; -2 device path cannot be opened;
 * -3 USB initialisation failed; -4 identification failed; -5 pipe reset failed;
 * -6 setting a pipe time limit failed. device 0 is the first adapter found. */
TVUSBCAN_API int zcan_open(uint8_t device);

/* 0 closed or not open; -1 closing the device failed; -2 releasing USB failed. */
TVUSBCAN_API int zcan_close(void);

/* timing: prescaler, time segment 1, time segment 2, sync jump width.
 * 0 started or already started; -1 not open; -2 command not written;
 * -3 timing is NULL (nothing is sent). */
TVUSBCAN_API int zcan_start(uint8_t channel, const uint8_t* timing);

/* 0 stopped; -1 not open; -2 channel not started; -3 command not written. */
TVUSBCAN_API int zcan_stop(uint8_t channel);

/* Number of frames in one transfer (may exceed capacity: only capacity are stored);
 * -1 not open; -2 channel not started; -3 bad transfer length; -4 bad channel or read failed. */
TVUSBCAN_API int zcan_receive(uint8_t channel, AdapterFrame* frames, uint32_t capacity);

/* 1 sent; -1 not open; -2 channel not started; -3 bad channel or write failed. */
TVUSBCAN_API int zcan_transmit(uint8_t channel, const AdapterFrame* frame);

#ifdef __cplusplus
}
#endif

#endif
