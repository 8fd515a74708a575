#include "canbench/frames/frametext.h"

#include <algorithm>

namespace {

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

QString bytesToHexText(const QByteArray& bytes, int count)
{
    static const char digits[] = "0123456789abcdef";
    const int n = std::clamp<qsizetype>(count, 0, bytes.size());
    QString text(n * 3, Qt::Uninitialized);
    QChar* out = text.data();
    for (int i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        *out++ = QLatin1Char(digits[b >> 4]);
        *out++ = QLatin1Char(digits[b & 0xF]);
        *out++ = QLatin1Char(' ');
    }
    return text;
}

// Each non-empty piece gives (d1 * 16 + d2) mod 256 from its first two characters; a
// character that is not a hex digit, or a missing second one, counts as -1. So "5" gives
// 0x4F and "g1" gives 0xF1, and characters after the second are ignored.
QByteArray hexTextToBytes(const QString& text)
{
    QByteArray bytes;
    const qsizetype size = text.size();
    qsizetype start = 0;
    while (start < size) {
        if (text[start] == QLatin1Char(' ')) {
            ++start;
            continue;
        }
        qsizetype end = start;
        while (end < size && text[end] != QLatin1Char(' '))
            ++end;
        const int high = hexDigitValue(text[start]);
        const int low = end - start > 1 ? hexDigitValue(text[start + 1]) : -1;
        bytes.append(static_cast<char>((high * 16 + low) & 0xFF));
        start = end;
    }
    return bytes;
}
