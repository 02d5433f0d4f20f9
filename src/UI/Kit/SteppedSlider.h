#pragma once

#include <QSlider>

// A horizontal slider over a range of decimal values in fixed steps. Position i stands for
// min + i × step, rounded to the step's decimals, so steps of 0.05 give 0.15 and never
// 0.15000000000000002. Setting the value from the program reports nothing; every step a drag
// reaches is reported.
class SteppedSlider : public QSlider {
    Q_OBJECT
public:
    SteppedSlider(double minimum, double maximum, double step, QWidget* parent = nullptr);

    double minimumValue() const { return m_minimum; }
    double maximumValue() const { return m_maximum; }
    double step() const { return m_step; }
    // The decimals of the step: 1 → 0, 0.5 → 1, 0.05 → 2.
    int decimals() const { return m_decimals; }

    double steppedValue() const { return valueAt(value()); }
    // Shows the nearest step to the value, without reporting it.
    void setSteppedValue(double value);
    double valueAt(int position) const;

signals:
    void valueStepped(double value);

private:
    double m_minimum;
    double m_maximum;
    double m_step;
    int m_decimals;
};
