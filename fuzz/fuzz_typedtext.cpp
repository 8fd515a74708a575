// Typed text read as numbers and bytes: the frame data text, the send identifier, count
// and period, the multi-frame sender's rows, the record window's cache size and the filter
// dialog's identifiers.

#include "fuzzcheck.h"

#include "canbench/frames/frametext.h"
#include "canbench/panel/manualsend.h"
#include "canbench/panel/scanfilterwidget.h"
#include "canbench/windows/canmswidget.h"
#include "canbench/windows/rowsending.h"
#include "canbench/windows/scantracingw.h"

#include <QString>

#include <cstring>

namespace {

bool allDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

void checkHexText(const QString& text)
{
    const QByteArray bytes = hexTextToBytes(text);
    FUZZ_CHECK(bytes.size() == text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size());
    const QString shown = bytesToHexText(bytes, int(bytes.size()));
    FUZZ_CHECK(shown.size() == bytes.size() * 3);
    FUZZ_CHECK(hexTextToBytes(shown) == bytes);
    // A count beyond the bytes, or a negative one, must not read past them.
    FUZZ_CHECK(bytesToHexText(bytes, int(bytes.size()) + 7) == shown);
    FUZZ_CHECK(bytesToHexText(bytes, -3).isEmpty());
}

void checkSendFrames(const QString& text, int length)
{
    ManualSendInput input;
    input.identifierText = text;
    input.dataText = text;
    const QByteArray bytes = hexTextToBytes(text);
    for (bool standard : {true, false}) {
        for (bool dataFrame : {true, false}) {
            input.standard = standard;
            input.dataFrame = dataFrame;
            const VCI_CAN_OBJ classic = buildClassicSendFrame(input);
            FUZZ_CHECK(classic.DataLen <= 8);
            if (dataFrame)
                FUZZ_CHECK(std::memcmp(classic.Data, bytes.constData(), classic.DataLen) == 0);
            const CanFdTransmitData fd = buildFdSendFrame(input, length, true);
            FUZZ_CHECK(fd.dataLen <= 64);
            const CanTransmitData fdClassic = buildFdFamilyClassicFrame(input, length);
            FUZZ_CHECK(fdClassic.dataLen <= 8);
        }
    }
}

void checkNumbers(const QString& text)
{
    const quint32 identifier = readSendIdentifier(text);
    FUZZ_CHECK(identifierRangeWarning(identifier, true).isEmpty() == (identifier <= 0x7FF));
    FUZZ_CHECK(identifierRangeWarning(identifier, false).isEmpty() == (identifier <= 0x1FFFFFFF));

    const int number = readSendNumber(text);
    if (allDigits(text))
        FUZZ_CHECK(number >= 0 && (number > 0 || text.toULongLong() == 0));

    if (const std::optional<int> size = readCacheSizeText(text))
        FUZZ_CHECK(*size >= 0);

    // A row of the multi-frame sender: identifier, data, channel and period as typed.
    const RowFrameSettings row = rawRowSettings(text, text, text, text);
    FUZZ_CHECK(row.frame.DataLen <= 8);
    FUZZ_CHECK(row.frame.ID == identifier);

    if (const std::optional<quint32> filtered = readFilterIdentifier(text))
        FUZZ_CHECK(*filtered >= 1 && *filtered <= 0x1FFFFFFF);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quietLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    checkHexText(text);
    checkNumbers(text);
    // The data-length combo offers 1 to 64; the builders must hold for any int.
    const int length = size > 0 ? int(int8_t(data[0])) : 0;
    checkSendFrames(text, length);
    checkSendFrames(text, 64);
    return 0;
}
