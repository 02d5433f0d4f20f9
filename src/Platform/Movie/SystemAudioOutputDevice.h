#pragma once

#include "Platform/Movie/AudioOutputDevice.h"

#include <QAudioDevice>
#include <memory>

class QAudioSink;

// The system's default audio output (PulseAudio or PipeWire through Qt Multimedia), in its
// preferred rate and channel count, with float samples where it takes them and 16-bit ones
// otherwise.
class SystemAudioOutputDevice : public AudioOutputDevice {
public:
    SystemAudioOutputDevice();
    ~SystemAudioOutputDevice() override;

    std::optional<QAudioFormat> format() override;
    void start(QIODevice* source, float volume) override;
    void setVolume(float volume) override;
    void stop() override;

private:
    QAudioDevice m_device;
    QAudioFormat m_format;
    std::unique_ptr<QAudioSink> m_sink;
};
