#include "Platform/Movie/MovieAudioOutput.h"

#include "Platform/Movie/MovieAudioDecoder.h"
#include "Platform/Movie/MovieTimeline.h"
#include "Platform/Movie/SystemAudioOutputDevice.h"
#include "Platform/ThreadPriority.h"

#include <QMetaObject>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <utility>

namespace {

// How many outputs of the process cannot be heard now: the first to lose its server says so in
// the log, and the last to play again says that it does; the outputs in between keep quiet.
std::atomic<int> g_unavailableOutputs{0};

// Decoded ahead of what the device plays: enough for a busy machine, little work wasted when the
// sound changes.
constexpr double kAheadSeconds = 0.5;
// Kept behind what the device played: a device that drops what it still held plays it again.
constexpr double kKeptSeconds = 0.25;
// Where the device's account of when it plays differs from the running sound's by no more than
// this, the sound runs on unbroken; farther, it jumps to where it belongs.
constexpr double kUnbrokenSeconds = 0.002;

// A snippet fades in and out over this long: enough that cutting it out of the sound does not
// click, too short to blur where it begins.
constexpr double kSnippetFadeSeconds = 0.002;

// Multiplies the frames of a snippet of `total` frames that were decoded by its edge gains: rising
// over its first `fade` frames, falling over its last.
void fadeSnippetEdges(std::vector<float>& pcm, int channels, int64_t total, int64_t fade) {
    const int64_t frames = static_cast<int64_t>(pcm.size()) / channels;
    if (fade < 1) {
        return;
    }
    for (int64_t i = 0; i < frames; ++i) {
        const double gain = std::min({1.0, (static_cast<double>(i) + 0.5) / fade,
                                      (static_cast<double>(total - i) - 0.5) / fade});
        if (gain >= 1.0) {
            continue;
        }
        for (int c = 0; c < channels; ++c) {
            float& sample = pcm[static_cast<size_t>(i * channels + c)];
            sample = static_cast<float>(sample * gain);
        }
    }
}

int64_t framesIn(double seconds, int rate) {
    return static_cast<int64_t>(std::llround(seconds * rate));
}

} // namespace

// Decoded samples of one programme, by their index (output samples from item time 0, or from a
// snippet's start), in room allocated once: the device's thread never allocates.
class MovieAudioOutput::Ring {
public:
    Ring(int64_t capacityFrames, int channels)
        : m_capacity(capacityFrames)
        , m_channels(channels)
        , m_samples(static_cast<size_t>(capacityFrames * channels), 0.0f) {}

    uint64_t serial = 0;
    // A snippet may begin: as much of it as the ring holds is in.
    bool ready = false;

    void reset(uint64_t newSerial) {
        serial = newSerial;
        ready = false;
        m_first = 0;
        m_count = 0;
    }
    int64_t capacity() const { return m_capacity; }
    int64_t room() const { return m_capacity - m_count; }
    int64_t end() const { return m_first + m_count; }
    bool empty() const { return m_count == 0; }

    // Takes `frames` frames from `index` on: what it already holds is skipped, and an index past
    // its end starts it afresh there. Only as many as there is room for; returns how many of the
    // given frames it is done with.
    int64_t append(int64_t index, const float* samples, int64_t frames) {
        if (m_count == 0 || index > end()) {
            m_first = index;
            m_count = 0;
        }
        const int64_t skipped = std::min(frames, end() - index);
        const int64_t taken = std::min(frames - skipped, room());
        for (int64_t i = 0; i < taken; ++i) {
            std::memcpy(slot(end()), samples + (skipped + i) * m_channels,
                        sizeof(float) * static_cast<size_t>(m_channels));
            ++m_count;
        }
        return skipped + taken;
    }

    // Forgets every frame before the index.
    void dropBefore(int64_t index) {
        if (index <= m_first) {
            return;
        }
        const int64_t dropped = std::min(m_count, index - m_first);
        m_first += dropped;
        m_count -= dropped;
    }

    // Copies the frames from `index` on that it holds into `out`, `frames` long; leaves the rest.
    void copy(int64_t index, int64_t frames, float* out) {
        const int64_t from = std::max(index, m_first);
        const int64_t to = std::min(index + frames, end());
        for (int64_t at = from; at < to; ++at) {
            std::memcpy(out + (at - index) * m_channels, slot(at),
                        sizeof(float) * static_cast<size_t>(m_channels));
        }
    }

private:
    float* slot(int64_t index) {
        const int64_t place = ((index % m_capacity) + m_capacity) % m_capacity;
        return m_samples.data() + place * m_channels;
    }

    int64_t m_capacity;
    int m_channels;
    std::vector<float> m_samples;
    int64_t m_first = 0;
    int64_t m_count = 0;
};

MovieAudioOutput::MovieAudioOutput(HostClock::NowFunction now,
                                   std::unique_ptr<AudioOutputDevice> device, QObject* parent)
    : QObject(parent)
    , m_now(std::move(now))
    , m_device(device ? std::move(device) : std::make_unique<SystemAudioOutputDevice>())
    , m_format(m_device->format()) {
    const int rate = std::max(1, m_format.sampleRate());
    m_ring = std::make_unique<Ring>(framesIn(kAheadSeconds + kKeptSeconds, rate),
                                    std::max(1, m_format.channelCount()));
}

MovieAudioOutput::~MovieAudioOutput() {
    {
        std::lock_guard lock(m_mutex);
        m_quitting = true;
    }
    m_wake.notify_all();
    if (m_decoder.joinable()) {
        m_decoder.join();
    }
    // The device's thread renders from this output until close() returns.
    if (m_deviceOpen) {
        m_device->close();
    }
    if (m_unavailable) {
        g_unavailableOutputs.fetch_sub(1);
    }
}

void MovieAudioOutput::setVolume(float volume) {
    const float clamped = std::clamp(volume, 0.0f, 1.0f);
    if (m_volume.exchange(clamped) != clamped && m_playing) {
        // What the device holds was rendered at the old volume.
        m_device->discardQueued();
    }
}

void MovieAudioOutput::start(const QString& path, int32_t trackID, PlaybackAnchor anchor) {
    begin(path, trackID, anchor);
}

void MovieAudioOutput::play(const QString& path, int32_t trackID, Snippet snippet) {
    begin(path, trackID, snippet);
}

void MovieAudioOutput::begin(const QString& path, int32_t trackID, Source source) {
    if (m_playing && path == m_path && trackID == m_trackID && source == m_source) {
        return;
    }
    if (m_format.sampleFormat() != QAudioFormat::Float || m_format.sampleRate() <= 0 ||
        m_format.channelCount() <= 0) {
        stop();
        if (m_log) {
            m_log(QStringLiteral("movie audio silent reason=unusable-output-format"));
        }
        return;
    }
    m_path = path;
    m_trackID = trackID;
    m_source = source;
    m_playing = true;
    // Open before the decode thread has anything to play, which may ask the device to drop what
    // it holds.
    const bool opening = !m_deviceOpen;
    if (opening) {
        m_deviceOpen = true;
        // Reports come on the device's thread; the state is the main thread's. A report still
        // queued when the output goes goes with it.
        m_device->open(this, [this](AudioOutputDevice::State state, const QString& reason) {
            QMetaObject::invokeMethod(
                this, [this, state, reason] { onDeviceState(state, reason); },
                Qt::QueuedConnection);
        });
    }
    {
        std::lock_guard lock(m_mutex);
        m_programme = Programme{++m_serial, path, m_opening, trackID, source};
        m_waitedForSound = false;
    }
    m_wake.notify_all();
    if (!m_decoder.joinable()) {
        m_decoder = std::thread(&MovieAudioOutput::decodeThread, this);
    }
    if (!opening) {
        m_device->discardQueued();
    }
}

void MovieAudioOutput::stop() {
    if (!m_playing) {
        return;
    }
    m_playing = false;
    {
        std::lock_guard lock(m_mutex);
        m_programme.reset();
    }
    m_wake.notify_all();
    m_device->discardQueued();
}

void MovieAudioOutput::reopen() {
    stop();
    ++m_opening;
    if (!m_decoder.joinable()) {
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_wake.notify_all();
}

void MovieAudioOutput::onDeviceState(AudioOutputDevice::State state, const QString& reason) {
    if (state == AudioOutputDevice::State::unavailable && !m_unavailable) {
        m_unavailable = true;
        if (g_unavailableOutputs.fetch_add(1) == 0 && m_log) {
            m_log(QStringLiteral("movie audio silent reason=sound-server-unavailable error=%1")
                      .arg(reason.isEmpty() ? QStringLiteral("n/a") : reason));
        }
        emit soundUnavailableChanged(true);
    } else if (state == AudioOutputDevice::State::playing && m_unavailable) {
        m_unavailable = false;
        if (g_unavailableOutputs.fetch_sub(1) == 1 && m_log) {
            m_log(QStringLiteral("movie audio heard again"));
        }
        emit soundUnavailableChanged(false);
    }
}

// The device's thread. Each frame gets the sample of the programme that belongs to the moment it
// is heard; where the decoder has not got there (yet), or the programme has no sound there, it
// gets silence. Consecutive calls continue the sound sample by sample as long as the device's
// account of the time agrees, so that a clock read a little differently never clicks.
void MovieAudioOutput::render(char* pcm, int64_t frames, uint64_t firstHeardHostNanoseconds) {
    const int channels = m_format.channelCount();
    const int rate = m_format.sampleRate();
    auto* out = reinterpret_cast<float*>(pcm);
    std::fill(out, out + frames * channels, 0.0f);
    const auto heardAt = [&](int64_t frame) {
        return firstHeardHostNanoseconds +
               static_cast<uint64_t>(frame) * 1'000'000'000ull / static_cast<uint64_t>(rate);
    };
    {
        std::lock_guard lock(m_mutex);
        if (!m_programme) {
            return;
        }
        if (m_ring->serial != m_programme->serial) {
            m_waitedForSound = true;
            return;
        }
        const Programme& programme = *m_programme;
        const bool continuing = m_renderedSerial == programme.serial;
        // The frames before `lead` are silent: the programme has not begun when they are heard.
        int64_t lead = 0;
        // The index of the sample that frame `lead` gets, and past which the programme is silent.
        int64_t index = 0;
        int64_t endIndex = INT64_MAX;
        if (const auto* anchor = std::get_if<PlaybackAnchor>(&programme.source)) {
            if (anchor->hostTimeNanoseconds > firstHeardHostNanoseconds) {
                lead = static_cast<int64_t>(
                    ((anchor->hostTimeNanoseconds - firstHeardHostNanoseconds) *
                         static_cast<unsigned __int128>(rate) +
                     999'999'999) /
                    1'000'000'000);
            }
            if (lead >= frames) {
                return;
            }
            index = MovieTimeline::ticksIn(anchor->itemTimeAt(heardAt(lead)), 1, rate);
            m_waitedForSound = m_waitedForSound || m_ring->empty();
        } else {
            if (!m_ring->ready) {
                m_waitedForSound = true;
                return;
            }
            const Snippet& snippet = std::get<Snippet>(programme.source);
            if (!continuing) {
                m_snippetHeardFrom = firstHeardHostNanoseconds;
            }
            index =
                firstHeardHostNanoseconds >= m_snippetHeardFrom
                    ? static_cast<int64_t>((firstHeardHostNanoseconds - m_snippetHeardFrom) *
                                           static_cast<unsigned __int128>(rate) / 1'000'000'000)
                    : -static_cast<int64_t>((m_snippetHeardFrom - firstHeardHostNanoseconds) *
                                            static_cast<unsigned __int128>(rate) / 1'000'000'000);
            endIndex = std::max<int64_t>(0, snippet.length.convertedToScale(rate).value());
        }
        if (continuing && lead == 0 &&
            std::llabs(index - m_nextIndex) <= framesIn(kUnbrokenSeconds, rate)) {
            index = m_nextIndex;
        }
        const int64_t count = endIndex == INT64_MAX
                                  ? frames - lead
                                  : std::clamp<int64_t>(endIndex - index, 0, frames - lead);
        m_ring->copy(index, count, out + lead * channels);
        m_renderedSerial = programme.serial;
        m_nextIndex = index + (frames - lead);
        m_ring->dropBefore(m_nextIndex - framesIn(kKeptSeconds, rate));
    }
    m_wake.notify_all();
    const float volume = m_volume.load();
    if (volume != 1.0f) {
        for (int64_t i = 0; i < frames * channels; ++i) {
            out[i] *= volume;
        }
    }
}

bool MovieAudioOutput::deliver(uint64_t serial, int64_t index, const float* samples,
                               int64_t frames) {
    const int channels = m_format.channelCount();
    const int64_t kept = framesIn(kKeptSeconds, m_format.sampleRate());
    std::unique_lock lock(m_mutex);
    while (frames > 0) {
        m_wake.wait(lock, [&] {
            return m_quitting || m_closing || !m_programme || m_programme->serial != serial ||
                   m_ring->room() > 0;
        });
        if (m_quitting || m_closing || !m_programme || m_programme->serial != serial) {
            return false;
        }
        // What the device has passed by more than it keeps is not wanted any more: a decoder
        // that fell behind catches up without filling the ring with it.
        if (m_renderedSerial == serial) {
            const int64_t late = std::min(frames, m_nextIndex - kept - index);
            if (late > 0) {
                index += late;
                samples += late * channels;
                frames -= late;
                continue;
            }
        }
        const int64_t done = m_ring->append(index, samples, frames);
        index += done;
        samples += done * channels;
        frames -= done;
    }
    return true;
}

void MovieAudioOutput::decodeThread() {
    // The sound must keep up as the picture does; the decoder's own line already says
    // what this process may obtain, so the outcome is not logged again at every start.
    ThreadPriority::raiseCurrentThread();
    const MovieAudioDecoder::Report report = [this](const MovieAudioDecoder::Failure& failure) {
        logFromDecodeThread(failure.logLine());
    };
    const int rate = m_format.sampleRate();
    const int channels = m_format.channelCount();
    std::unique_ptr<MovieAudioDecoder> decoder;
    // What the decoder holds open, or failed to open: a sound that cannot be decoded is tried
    // and reported once.
    std::optional<std::tuple<QString, uint64_t, int32_t>> opened;
    uint64_t decoded = 0;
    std::vector<float> samples;
    for (;;) {
        Programme programme;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] {
                return m_quitting || m_closing || (m_programme && m_programme->serial != decoded);
            });
            if (m_quitting) {
                return;
            }
            if (m_closing) {
                m_closing = false;
                lock.unlock();
                decoder.reset();
                opened.reset();
                continue;
            }
            programme = *m_programme;
            decoded = programme.serial;
            m_ring->reset(programme.serial);
        }
        const auto wanted = std::tuple(programme.path, programme.opening, programme.trackID);
        if (opened != wanted) {
            decoder.reset();
            opened = wanted;
            auto made = MovieAudioDecoder::open(programme.path, programme.trackID, m_format);
            if (!made) {
                report(made.error());
            } else {
                decoder = std::move(*made);
            }
        }
        if (!decoder) {
            continue;
        }

        MediaTime from;
        // A snippet's frames, after which the track is silent; none when playing on a clock.
        std::optional<int64_t> snippetFrames;
        if (const auto* anchor = std::get_if<PlaybackAnchor>(&programme.source)) {
            // The device plays what is heard from now on, so the sound is wanted from the
            // anchor's present place (its own before its host time).
            from = anchor->itemTimeAt(m_now());
        } else {
            const Snippet& snippet = std::get<Snippet>(programme.source);
            from = snippet.from;
            snippetFrames = std::max<int64_t>(0, snippet.length.convertedToScale(rate).value());
        }
        if (auto sought = decoder->seek(from); !sought) {
            report(sought.error());
        }

        std::vector<char> pcm;
        const auto next = [&] {
            if (!decoder->decodeNext(pcm, report)) {
                return false;
            }
            samples.resize(pcm.size() / sizeof(float));
            std::memcpy(samples.data(), pcm.data(), samples.size() * sizeof(float));
            return true;
        };
        if (snippetFrames) {
            // Decoded whole (as far as the ring holds it) before any of it is heard: the device
            // hears it late on a busy machine, never broken up.
            std::vector<float> whole;
            while (static_cast<int64_t>(whole.size()) < *snippetFrames * channels && next()) {
                whole.insert(whole.end(), samples.begin(), samples.end());
            }
            whole.resize(std::min(whole.size(), static_cast<size_t>(*snippetFrames * channels)));
            fadeSnippetEdges(whole, channels, *snippetFrames,
                             std::min(framesIn(kSnippetFadeSeconds, rate), *snippetFrames / 2));
            const int64_t frames = static_cast<int64_t>(whole.size()) / channels;
            const int64_t first = std::min(frames, m_ring->capacity());
            if (!deliver(programme.serial, 0, whole.data(), first)) {
                continue;
            }
            {
                std::lock_guard lock(m_mutex);
                if (m_ring->serial == programme.serial) {
                    m_ring->ready = true;
                }
            }
            heardAsSoonAsPossible();
            deliver(programme.serial, first, whole.data() + first * channels, frames - first);
            continue;
        }
        int64_t index = MovieTimeline::ticksIn(from, 1, rate);
        for (bool first = true; next(); first = false) {
            const int64_t frames = static_cast<int64_t>(samples.size()) / channels;
            if (!deliver(programme.serial, index, samples.data(), frames)) {
                break;
            }
            if (first) {
                heardAsSoonAsPossible();
            }
            index += frames;
        }
    }
}

// The decode thread, as a programme's first sound is in: where the device asked for it before, it
// holds silence in its place, which it drops to play the sound now.
void MovieAudioOutput::heardAsSoonAsPossible() {
    bool waited = false;
    {
        std::lock_guard lock(m_mutex);
        waited = std::exchange(m_waitedForSound, false);
    }
    if (waited) {
        m_device->discardQueued();
    }
}

void MovieAudioOutput::logFromDecodeThread(const QString& line) {
    // The log belongs to the main thread. The line waits in this output's event queue, which
    // goes with the output, so a line from a decode thread never outlives the output.
    QMetaObject::invokeMethod(
        this,
        [this, line] {
            if (m_log) {
                m_log(line);
            }
        },
        Qt::QueuedConnection);
}
