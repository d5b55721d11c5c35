#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

// A large PNG brought down to the small size it is shown or printed at,
// without ever holding its decoded picture: the image data is inflated at
// once (libdeflate, several times faster than zlib on the long runs logos
// are made of), each row is unfiltered in place, and every pixel of the
// result averages a few pixels spread over the part of the picture it
// stands for. So a receipt logo of 8 192 × 2 048 RGBA, 64 MiB decoded,
// takes the time of its inflating and unfiltering and the memory of its
// filtered rows, and none of a whole-picture scaling. Stateless; any
// thread.
namespace ZeltoPngReduction {

// The most pixels any gate of the program admits: what this decoder takes
// on at all.
constexpr int kMaxSide = 8'192;
constexpr int64_t kMaxPixels = 24'000'000;

// `png` fitted into `bound` (never enlarged; at least one pixel a side),
// premultiplied ARGB, every colour type, depth, transparency and
// interlacing read; ancillary chunks other than the palette's transparency
// ignored. A null image when the bytes are not one PNG picture within the
// limits above whose image data inflates to exactly what its header says
// and whose rows name known filters.
QImage reduced(const QByteArray& png, const QSize& bound);

}  // namespace ZeltoPngReduction
