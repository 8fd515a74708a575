/* Drives the adapter through the C interface alone: open, start, transmit on channel 1,
 * receive the frame on channel 2 (the adapter's channels are joined), stop, close. */
#include <stdio.h>
#include <string.h>

#include "tvusbcan.h"

static int expect(const char* what, int result, int wanted)
{
    if (result != wanted) {
        fprintf(stderr, "%s returned %d, expected %d\n", what, result, wanted);
        return 1;
    }
    return 0;
}

int main(void)
{
    const uint8_t timing[4] = {0x0E, 0x04, 0x01, 0x01};
    AdapterFrame out;
    AdapterFrame in[64];
    int failures = 0;

    memset(&out, 0, sizeof out);
    out.ID = 0x321;
    out.DataLen = 2;
    out.Data[0] = 0xCA;
    out.Data[1] = 0xFE;

    failures += expect("zcan_open", zcan_open(0), 0);
    failures += expect("zcan_start(1)", zcan_start(1, timing), 0);
    failures += expect("zcan_start(2)", zcan_start(2, timing), 0);
    failures += expect("zcan_transmit", zcan_transmit(1, &out), 1);
    failures += expect("zcan_receive", zcan_receive(2, in, 64), 1);
    if (failures == 0 && (in[0].ID != 0x321 || in[0].DataLen != 2 || in[0].Data[1] != 0xFE)) {
        fprintf(stderr, "received frame differs from the one sent\n");
        ++failures;
    }
    failures += expect("zcan_stop(1)", zcan_stop(1), 0);
    failures += expect("zcan_stop(2)", zcan_stop(2), 0);
    failures += expect("zcan_close", zcan_close(), 0);
    printf("%s\n", failures ? "FAILED" : "c client ok");
    return failures ? 1 : 0;
}
