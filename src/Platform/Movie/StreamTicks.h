#pragma once

#include <cstdint>

// A time or a length in ticks of one stream's time base, as the demuxer and the decoder
// give it (numerator ÷ denominator seconds per tick). Item times (MediaTime) are made of
// it only by the stream's own conversion, which also moves the origin to the first frame.
using StreamTicks = int64_t; // the stream's time base
