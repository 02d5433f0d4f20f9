#include "Timecode/FrameRate.h"

#include "Platform/JsonDecodeError.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>

namespace {

using i128 = __int128;

int32_t greatestCommonDivisor(int32_t a, int32_t b) {
    int64_t x = a;
    int64_t y = b;
    while (y != 0) {
        const int64_t r = x % y;
        x = y;
        y = r;
    }
    return static_cast<int32_t>(std::llabs(x));
}

// Floor division for a positive divisor.
i128 floorDivide(i128 n, i128 d) {
    i128 q = n / d;
    if (n % d != 0 && n < 0) {
        --q;
    }
    return q;
}

int64_t clampToInt64(i128 v) {
    if (v > std::numeric_limits<int64_t>::max()) {
        return std::numeric_limits<int64_t>::max();
    }
    if (v < std::numeric_limits<int64_t>::min()) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(v);
}

} // namespace

FrameRate FrameRate::make(int32_t numerator, int32_t denominator, int32_t timecodeBase,
                          CountingMode countingMode) {
    const int32_t divisor = greatestCommonDivisor(numerator, denominator);
    if (divisor > 1) {
        numerator /= divisor;
        denominator /= divisor;
    }
    return FrameRate{numerator, denominator, timecodeBase, countingMode};
}

const FrameRate& FrameRate::fps23_976() {
    static const FrameRate rate = make(24000, 1001, 24, CountingMode::nonDropFrame);
    return rate;
}
const FrameRate& FrameRate::fps24() {
    static const FrameRate rate = make(24, 1, 24, CountingMode::nonDropFrame);
    return rate;
}
const FrameRate& FrameRate::fps25() {
    static const FrameRate rate = make(25, 1, 25, CountingMode::nonDropFrame);
    return rate;
}
const FrameRate& FrameRate::fps29_97() {
    static const FrameRate rate = make(30000, 1001, 30, CountingMode::nonDropFrame);
    return rate;
}
const FrameRate& FrameRate::fps30() {
    static const FrameRate rate = make(30, 1, 30, CountingMode::nonDropFrame);
    return rate;
}
const FrameRate& FrameRate::fps50() {
    static const FrameRate rate = make(50, 1, 50, CountingMode::nonDropFrame);
    return rate;
}
const FrameRate& FrameRate::fps59_94() {
    static const FrameRate rate = make(60000, 1001, 60, CountingMode::nonDropFrame);
    return rate;
}
const FrameRate& FrameRate::fps60() {
    static const FrameRate rate = make(60, 1, 60, CountingMode::nonDropFrame);
    return rate;
}

const std::vector<FrameRate>& FrameRate::knownRates() {
    static const std::vector<FrameRate> rates{fps23_976(), fps24(), fps25(),    fps29_97(),
                                              fps30(),     fps50(), fps59_94(), fps60()};
    return rates;
}

QString FrameRate::description() const {
    QString text = QString::number(numerator);
    if (denominator != 1) {
        text += QLatin1Char('/') + QString::number(denominator);
    }
    return text + QStringLiteral(" fps");
}

QString FrameRate::shortName() const {
    if (denominator == 1001) {
        switch (numerator) {
        case 24000:
            return QStringLiteral("23.976");
        case 30000:
            return QStringLiteral("29.97");
        case 60000:
            return QStringLiteral("59.94");
        default:
            break;
        }
    }
    if (denominator == 1) {
        return QString::number(numerator);
    }
    return QString::number(numerator) + QLatin1Char('/') + QString::number(denominator);
}

int64_t FrameRate::frameCount(MediaTime duration) const {
    if (!duration.isNumeric() || duration.value() < 1 || numerator < 1) {
        return 0;
    }
    const i128 d = static_cast<i128>(duration.timescale()) * denominator;
    if (d < 1) {
        return 0;
    }
    const i128 n = static_cast<i128>(duration.value()) * numerator;
    return clampToInt64((n + d - 1) / d);
}

std::optional<int64_t> FrameRate::frameIndex(MediaTime time) const {
    if (!time.isNumeric() || time.timescale() < 1 || numerator < 1) {
        return std::nullopt;
    }
    const i128 d = static_cast<i128>(time.timescale()) * denominator;
    if (d < 1) {
        return std::nullopt;
    }
    const i128 q = floorDivide(static_cast<i128>(time.value()) * numerator, d);
    if (q > std::numeric_limits<int64_t>::max() || q < std::numeric_limits<int64_t>::min()) {
        return std::nullopt;
    }
    return static_cast<int64_t>(q);
}

std::optional<double> FrameRate::fractionalFrames(MediaTime time) const {
    if (!time.isNumeric() || time.timescale() < 1 || numerator < 1) {
        return std::nullopt;
    }
    const double d = static_cast<double>(time.timescale()) * static_cast<double>(denominator);
    if (d <= 0) {
        return std::nullopt;
    }
    return static_cast<double>(time.value()) * static_cast<double>(numerator) / d;
}

MediaTime FrameRate::timeOfFrame(int64_t frame) const {
    if (numerator < 1 || denominator < 1) {
        return MediaTime::invalid();
    }
    const i128 value = static_cast<i128>(frame) * denominator;
    if (value > std::numeric_limits<int64_t>::max() ||
        value < std::numeric_limits<int64_t>::min()) {
        return value > 0 ? MediaTime::positiveInfinity() : MediaTime::negativeInfinity();
    }
    return MediaTime(static_cast<int64_t>(value), numerator);
}

std::optional<FrameRate> FrameRate::closestKnown(double fps, double tolerance) {
    if (std::isnan(fps)) {
        return std::nullopt;
    }
    const auto& rates = knownRates();
    const FrameRate* best = &rates.front();
    auto distance = [fps](const FrameRate& rate) {
        return std::abs(
            static_cast<double>(rate.numerator) / static_cast<double>(rate.denominator) - fps);
    };
    double bestDistance = distance(*best);
    for (size_t i = 1; i < rates.size(); ++i) {
        const double d = distance(rates[i]);
        if (d < bestDistance) {
            best = &rates[i];
            bestDistance = d;
        }
    }
    if (bestDistance <= tolerance) {
        return *best;
    }
    return std::nullopt;
}

QString FrameRate::countingModeText(CountingMode mode) {
    return mode == CountingMode::dropFrame ? QStringLiteral("dropFrame")
                                           : QStringLiteral("nonDropFrame");
}

void to_json(nlohmann::json& json, const FrameRate& rate) {
    json = nlohmann::json{
        {"numerator", rate.numerator},
        {"denominator", rate.denominator},
        {"timecodeBase", rate.timecodeBase},
        {"countingMode", FrameRate::countingModeText(rate.countingMode).toStdString()}};
}

namespace {

int32_t requireInt32(const nlohmann::json& json, const char* key) {
    const auto it = json.find(key);
    if (it == json.end()) {
        throw JsonDecodeError(std::string("frame rate: missing \"") + key + "\"");
    }
    if (it->is_number_unsigned()) {
        const auto v = it->get<uint64_t>();
        if (v <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
            return static_cast<int32_t>(v);
        }
    } else if (it->is_number_integer()) {
        const auto v = it->get<int64_t>();
        if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) {
            return static_cast<int32_t>(v);
        }
    }
    throw JsonDecodeError(std::string("frame rate: \"") + key + "\" is not a 32-bit integer");
}

} // namespace

void from_json(const nlohmann::json& json, FrameRate& rate) {
    if (!json.is_object()) {
        throw JsonDecodeError("frame rate: not an object");
    }
    FrameRate decoded;
    decoded.numerator = requireInt32(json, "numerator");
    decoded.denominator = requireInt32(json, "denominator");
    decoded.timecodeBase = requireInt32(json, "timecodeBase");
    const auto mode = json.find("countingMode");
    if (mode == json.end()) {
        throw JsonDecodeError("frame rate: missing \"countingMode\"");
    }
    if (!mode->is_string()) {
        throw JsonDecodeError("frame rate: \"countingMode\" is not text");
    }
    const auto& text = mode->get_ref<const std::string&>();
    if (text == "nonDropFrame") {
        decoded.countingMode = FrameRate::CountingMode::nonDropFrame;
    } else if (text == "dropFrame") {
        decoded.countingMode = FrameRate::CountingMode::dropFrame;
    } else {
        throw JsonDecodeError("frame rate: unknown counting mode \"" + text + "\"");
    }
    rate = decoded;
}
