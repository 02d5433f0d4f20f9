#pragma once

#include <QObject>

// The desktop's accessibility wish for less motion on screen. The model follows it, so that
// animations (the CRT picture-off) give way to instant changes while it is on.
class MotionPreference : public QObject {
    Q_OBJECT
public:
    explicit MotionPreference(QObject* parent = nullptr);
    ~MotionPreference() override;

    virtual bool prefersReducedMotion() const = 0;

signals:
    // The wish may have changed; read prefersReducedMotion() again.
    void changed();
};
