/*
 * Both functions compress a whole string in one pass, into a buffer sized beforehand to zlib's
 * upper bound and then cut to the bytes written.
 */
#include "support/Zlib.h"

#include <zlib.h>

namespace selvy::test {

std::string zlibCompress(const std::string& text)
{
    uLongf size = compressBound(text.size());
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()), text.size());
    out.resize(size);
    return out;
}

std::string gzipCompress(const std::string& text)
{
    z_stream stream{};
    // 31 is 15 plus 16: the full 32 KB window, with the 16 asking for a gzip header and trailer
    // instead of zlib's.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

}  // namespace selvy::test
