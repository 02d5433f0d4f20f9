#include "Platform/Movie/SystemAudioOutputDevice.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>

SystemAudioOutputDevice::SystemAudioOutputDevice() = default;

SystemAudioOutputDevice::~SystemAudioOutputDevice() {
    stop();
}

// The device and format are chosen once per start: the sound is decoded for the format this
// returns, and start() plays it on the same device.
std::optional<QAudioFormat> SystemAudioOutputDevice::format() {
    m_device = QMediaDevices::defaultAudioOutput();
    if (m_device.isNull()) {
        return std::nullopt;
    }
    m_format = m_device.preferredFormat();
    m_format.setSampleFormat(QAudioFormat::Float);
    if (!m_device.isFormatSupported(m_format)) {
        m_format.setSampleFormat(QAudioFormat::Int16);
    }
    return m_format;
}

void SystemAudioOutputDevice::start(QIODevice* source, float volume) {
    stop();
    if (m_device.isNull()) {
        return;
    }
    m_sink = std::make_unique<QAudioSink>(m_device, m_format);
    m_sink->setVolume(volume);
    m_sink->start(source);
}

void SystemAudioOutputDevice::setVolume(float volume) {
    if (m_sink) {
        m_sink->setVolume(volume);
    }
}

void SystemAudioOutputDevice::stop() {
    if (m_sink) {
        m_sink->stop();
        m_sink.reset();
    }
}
