/* Frame record of the WCAN-1 adapter: the first 21 bytes of VCI_CAN_OBJ, packed.
 * Plain C, so that programs in C can use the tvusbcan library. */
#ifndef CANBENCH_ADAPTERFRAME_H
#define CANBENCH_ADAPTERFRAME_H

#include <stdint.h>

#pragma pack(push, 1)
typedef struct AdapterFrame {
    uint32_t ID;          /* bare 11- or 29-bit identifier */
    uint32_t TimeStamp;
    uint8_t TimeFlag;
    uint8_t SendType;
    uint8_t RemoteFlag;
    uint8_t ExternFlag;
    uint8_t DataLen;
    uint8_t Data[8];
} AdapterFrame;
#pragma pack(pop)

#endif
