#pragma once
// The workbench's one way between frame bytes and their text form "00 1a ff ".

#include <QByteArray>
#include <QString>

// Two lowercase hex digits and one blank for each of the first count bytes.
QString bytesToHexText(const QByteArray& bytes, int count);

// One byte per blank-separated piece; see the digit rule in the implementation.
QByteArray hexTextToBytes(const QString& text);
