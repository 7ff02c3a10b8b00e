#pragma once

// PNG files for the tests, put together chunk by chunk: pictures far larger
// than their files (all pixels 0, compressed about a thousandfold) and
// pictures with text chunks of any size, without making the pixels in memory.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSize>

namespace pngfixture {

inline quint32 crc32(const QByteArray& data)
{
    quint32 crc = 0xffffffffu;
    for (const char c : data) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline QByteArray bigEndian(quint32 v)
{
    const char bytes[] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(bytes, 4);
}

inline QByteArray chunk(const QByteArray& type, const QByteArray& data)
{
    const QByteArray body = type + data;
    return bigEndian(quint32(data.size())) + body + bigEndian(crc32(body));
}

// Deflate's bits, least significant first; Huffman codes go most significant first.
class BitWriter
{
public:
    void bits(quint32 value, int count)
    {
        for (int i = 0; i < count; ++i)
            bit((value >> i) & 1u);
    }
    void code(quint32 code, int length)
    {
        for (int i = length - 1; i >= 0; --i)
            bit((code >> i) & 1u);
    }
    QByteArray finish()
    {
        if (m_used)
            m_out.append(char(m_byte));
        m_used = 0;
        m_byte = 0;
        return m_out;
    }

private:
    void bit(quint32 b)
    {
        m_byte |= quint8(b << m_used);
        if (++m_used == 8) {
            m_out.append(char(m_byte));
            m_used = 0;
            m_byte = 0;
        }
    }
    QByteArray m_out;
    quint8 m_byte = 0;
    int m_used = 0;
};

// A zlib stream of count zero bytes: one literal, then copies of 258 bytes
// at distance 1, two bits each, in one block with its own Huffman codes
// (literal 0 and end of block two bits, length 258 one bit, distance 1 one bit).
inline QByteArray zlibZeros(qint64 count)
{
    BitWriter w;
    w.bits(1, 1); // last block
    w.bits(2, 2); // dynamic codes
    w.bits(286 - 257, 5);
    w.bits(1 - 1, 5);
    w.bits(18 - 4, 4);
    // Code length code lengths, in deflate's order 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1.
    const int order[] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
    for (const int symbol : order)
        w.bits(symbol == 18 ? 1 : (symbol == 1 || symbol == 2) ? 2 : 0, 3);
    // Their codes: 18 is 0, 1 is 10, 2 is 11.
    const auto length2 = [&] { w.code(3, 2); };
    const auto length1 = [&] { w.code(2, 2); };
    const auto zeros = [&](int n) {
        w.code(0, 1);
        w.bits(quint32(n - 11), 7);
    };
    length2(); // literal 0
    zeros(138);
    zeros(117); // literals 1 to 255
    length2(); // end of block
    zeros(28); // lengths 257 to 284
    length1(); // length 258
    length1(); // distance 1
    // Literal/length codes: 285 is 0, literal 0 is 10, end of block 11; distance 1 is 0.
    w.code(2, 2);
    const qint64 copies = (count - 1) / 258;
    for (qint64 i = 0; i < copies; ++i) {
        w.code(0, 1);
        w.code(0, 1);
    }
    for (qint64 i = 0; i < (count - 1) % 258; ++i)
        w.code(2, 2);
    w.code(3, 2);
    // Adler-32 of zeros: the first sum stays 1, the second counts them.
    const quint32 adler = quint32(count % 65521) << 16 | 1u;
    return QByteArray("\x78\x01", 2) + w.finish() + bigEndian(adler);
}

// An 8-bit grey PNG of size, all black, with texts as tEXt chunks before the
// pixels (keys and values as given, Latin-1) and, when filler is positive, a
// "Comment" text of that many bytes after them.
inline QByteArray blackPicture(QSize size, const QList<QPair<QByteArray, QByteArray>>& texts, int filler = 0)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png += chunk("IHDR", bigEndian(quint32(size.width())) + bigEndian(quint32(size.height()))
                             + QByteArray("\x08\x00\x00\x00\x00", 5));
    for (const auto& text : texts)
        png += chunk("tEXt", text.first + '\0' + text.second);
    if (filler > 0)
        png += chunk("tEXt", QByteArray("Comment") + '\0' + QByteArray(filler, 'x'));
    png += chunk("IDAT", zlibZeros(qint64(size.height()) * (1 + size.width())));
    png += chunk("IEND", QByteArray());
    return png;
}

} // namespace pngfixture
