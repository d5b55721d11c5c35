#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>

class QVideoFrame;

namespace ZXing {
class DecodeHints;
class ImageView;
}  // namespace ZXing

// How the camera's frames become one product code: the frame's luminance,
// the barcode library over it, and the filter that keeps only a code a
// register can take.
namespace ZeltoCameraCodeReader {

// The longest code taken, in UTF-8 bytes.
constexpr int kMaxBytes = 640;

// The symbologies a product code may come in, one symbol per frame: the
// library aborts on an assertion when several linear symbols are allowed.
// UPC-A is left to the EAN-13 reader, so it reads as 13 digits starting
// with 0.
const ZXing::DecodeHints& hints();

// The first acceptable text, trimmed of white space and line breaks: not
// blank, at most kMaxBytes UTF-8 bytes, no NUL.
std::optional<QString> firstAcceptable(const std::vector<std::string>& texts);

// Calls `use` with the frame's luminance: the Y plane of the planar and
// packed YUV formats read in place, any other format converted. False when
// the frame cannot be read.
bool withLuminance(const QVideoFrame& frame, const std::function<void(const ZXing::ImageView&)>& use);

// The frame's code, or none.
std::optional<QString> read(const QVideoFrame& frame);

}  // namespace ZeltoCameraCodeReader
