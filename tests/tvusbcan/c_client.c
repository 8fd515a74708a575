/* Drives the adapter through the C interface alone, without any Qt application object:
 * open, start, transmit on channel 1, receive the frame on channel 2, stop, close. Both
 * channels join the same interface of a virtual CAN bus on a port of their own, so what
 * channel 1 sends reaches channel 2 over the bus. */
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "tvusbcan.h"

static int expect(const char* what, int result, int wanted)
{
    if (result != wanted) {
        fprintf(stderr, "%s returned %d, expected %d\n", what, result, wanted);
        return 1;
    }
    return 0;
}

/* A port that is free now, so that parallel test runs never share a bus. */
static int freePort(void)
{
    struct sockaddr_in address;
    socklen_t length = sizeof address;
    int port = 0;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && bind(fd, (struct sockaddr*)&address, sizeof address) == 0
        && getsockname(fd, (struct sockaddr*)&address, &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        close(fd);
    return port;
}

/* The bus delivers asynchronously, and its server registers a new member only once it has
 * read its greeting: send until the frame comes round. */
static int sendUntilReceived(const AdapterFrame* out, AdapterFrame* in)
{
    const struct timespec pause = {0, 10 * 1000 * 1000};
    for (int attempt = 0; attempt < 300; ++attempt) {
        if (attempt % 20 == 0 && zcan_transmit(1, out) != 1)
            return -1;
        int received = zcan_receive(2, in, 64);
        if (received != 0)
            return received;
        nanosleep(&pause, NULL);
    }
    return 0;
}

int main(void)
{
    const uint8_t timing[4] = {0x0E, 0x04, 0x01, 0x01};
    char bus[160];
    AdapterFrame out;
    AdapterFrame in[64];
    int failures = 0;
    int port = freePort();

    snprintf(bus, sizeof bus, "virtualcan:tcp://127.0.0.1:%d/can0,tcp://127.0.0.1:%d/can0", port, port);
    setenv("CANBENCH_CANBUS", bus, 1);
    unsetenv("CANBENCH_WCAN1_LOOP");

    memset(&out, 0, sizeof out);
    out.ID = 0x321;
    out.DataLen = 2;
    out.Data[0] = 0xCA;
    out.Data[1] = 0xFE;

    failures += expect("zcan_open", zcan_open(0), 0);
    failures += expect("zcan_start(1)", zcan_start(1, timing), 0);
    failures += expect("zcan_start(2)", zcan_start(2, timing), 0);
    if (failures == 0) {
        int received = sendUntilReceived(&out, in);
        if (received < 1 || in[0].ID != 0x321 || in[0].DataLen != 2 || in[0].Data[1] != 0xFE) {
            fprintf(stderr, "channel 2 did not receive the frame of channel 1 (result %d)\n", received);
            ++failures;
        }
    }
    failures += expect("zcan_stop(1)", zcan_stop(1), 0);
    failures += expect("zcan_stop(2)", zcan_stop(2), 0);
    failures += expect("zcan_close", zcan_close(), 0);
    printf("%s\n", failures ? "FAILED" : "c client ok");
    return failures ? 1 : 0;
}
