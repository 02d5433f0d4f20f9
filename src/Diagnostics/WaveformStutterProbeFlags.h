#pragma once

#include <QString>
#include <cstdint>

// What happened in one piece of the waveform band's work, as a set of bits.
struct WaveformStutterProbeFlags {
    uint32_t rawValue = 0;

    static const WaveformStutterProbeFlags install;
    static const WaveformStutterProbeFlags remove;
    static const WaveformStutterProbeFlags request;
    static const WaveformStutterProbeFlags range;
    static const WaveformStutterProbeFlags configure;
    static const WaveformStutterProbeFlags reset;
    static const WaveformStutterProbeFlags delivery;

    constexpr bool contains(WaveformStutterProbeFlags other) const {
        return (rawValue & other.rawValue) == other.rawValue;
    }
    constexpr WaveformStutterProbeFlags operator|(WaveformStutterProbeFlags other) const {
        return {rawValue | other.rawValue};
    }
    constexpr WaveformStutterProbeFlags& operator|=(WaveformStutterProbeFlags other) {
        rawValue |= other.rawValue;
        return *this;
    }
    bool operator==(const WaveformStutterProbeFlags&) const = default;

    // The names of the set flags in the order above joined by "+" ("install+request"), or
    // "-" when none is set. Bits without a name are not written.
    QString text() const;
};

inline constexpr WaveformStutterProbeFlags WaveformStutterProbeFlags::install{1};
inline constexpr WaveformStutterProbeFlags WaveformStutterProbeFlags::remove{2};
inline constexpr WaveformStutterProbeFlags WaveformStutterProbeFlags::request{4};
inline constexpr WaveformStutterProbeFlags WaveformStutterProbeFlags::range{8};
inline constexpr WaveformStutterProbeFlags WaveformStutterProbeFlags::configure{16};
inline constexpr WaveformStutterProbeFlags WaveformStutterProbeFlags::reset{32};
inline constexpr WaveformStutterProbeFlags WaveformStutterProbeFlags::delivery{64};
