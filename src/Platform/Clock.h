#pragma once

#include <QString>
#include <QUuid>

// The time of day as seconds since the reference date. The store reads every "now" through this so tests can
// move time forward instead of sleeping.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
};

class SystemClock final : public Clock {
public:
    double now() const override;
};

// A settable clock for tests and benchmarks.
class ManualClock final : public Clock {
public:
    explicit ManualClock(double start = 800000000.0) : m_now(start) {}
    double now() const override { return m_now; }
    void set(double seconds) { m_now = seconds; }
    void advance(double seconds) { m_now += seconds; }

private:
    double m_now;
};

// A fresh identifier in the platform's upper-case 36-character form.
inline QString newUuidString()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}
