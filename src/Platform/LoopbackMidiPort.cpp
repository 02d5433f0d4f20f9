#include "Platform/LoopbackMidiPort.h"

bool LoopbackMidiPort::Link::deliver(std::span<const uint8_t> bytes) {
    std::lock_guard delivery(deliveryMutex_);
    ReceiveFunction receive;
    {
        std::lock_guard lock(mutex_);
        if (!isOpen_) {
            return false;
        }
        receive = receive_;
    }
    // Called outside the state lock: the receiver sends replies through it.
    receive(bytes);
    return true;
}

std::vector<std::vector<uint8_t>> LoopbackMidiPort::Link::takeSent() {
    std::lock_guard lock(mutex_);
    return std::exchange(sent_, {});
}

size_t LoopbackMidiPort::Link::sentCount() const {
    std::lock_guard lock(mutex_);
    return sent_.size();
}

void LoopbackMidiPort::Link::failNextOpening(OpenError error) {
    std::lock_guard lock(mutex_);
    nextFailure_ = std::move(error);
}

bool LoopbackMidiPort::Link::isOpen() const {
    std::lock_guard lock(mutex_);
    return isOpen_;
}

QString LoopbackMidiPort::Link::portName() const {
    std::lock_guard lock(mutex_);
    return portName_;
}

QString LoopbackMidiPort::Link::clientName() const {
    std::lock_guard lock(mutex_);
    return clientName_;
}

int LoopbackMidiPort::Link::openCount() const {
    std::lock_guard lock(mutex_);
    return openCount_;
}

LoopbackMidiPort::LoopbackMidiPort(std::shared_ptr<Link> link)
    : link_(std::move(link)) {}

LoopbackMidiPort::~LoopbackMidiPort() {
    // Waits for a delivery in progress, so no packet reaches a receiver that is going away.
    std::lock_guard delivery(link_->deliveryMutex_);
    std::lock_guard lock(link_->mutex_);
    link_->isOpen_ = false;
    link_->receive_ = nullptr;
}

VirtualMidiPort::Opener LoopbackMidiPort::opener(std::shared_ptr<Link> link) {
    return [link](const QString& portName, const QString& clientName,
                  ReceiveFunction receive) -> OpenResult {
        std::lock_guard lock(link->mutex_);
        if (link->nextFailure_) {
            const OpenError error = *link->nextFailure_;
            link->nextFailure_.reset();
            return std::unexpected(error);
        }
        link->receive_ = std::move(receive);
        link->isOpen_ = true;
        link->portName_ = portName;
        link->clientName_ = clientName;
        ++link->openCount_;
        return std::unique_ptr<VirtualMidiPort>(new LoopbackMidiPort(link));
    };
}

void LoopbackMidiPort::send(std::span<const uint8_t> bytes) {
    std::lock_guard lock(link_->mutex_);
    link_->sent_.emplace_back(bytes.begin(), bytes.end());
}
