#pragma once
// The device backend's debug lines ("open device success!", "Start CAN ok", ...), under one
// category so that they can be switched on and off together: canbench.device.debug=false.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDevice)
