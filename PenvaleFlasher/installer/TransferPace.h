// How fast a transfer goes and how long it has left, from its byte counts over time. The rate is
// an exponentially weighted average (a time constant of a few seconds), so a burst into the
// drive's cache or one slow buffer barely moves it, while a real change shows within seconds.
#pragma once

#include <optional>

struct Pace {
    double bytesPerSecond = 0;
    std::optional<double> secondsLeft; // none while nothing moves

    bool operator==(const Pace&) const = default;
};

class PaceMeter {
public:
    // Counts closer together than this are taken together: a rate over a few milliseconds says
    // more about buffering than about the drive.
    static constexpr double minInterval = 0.2;
    // The average's time constant.
    static constexpr double smoothing = 3.0;

    // done of total bytes at seconds (on a steady clock); the pace so far, none until two counts
    // at least minInterval apart have arrived.
    std::optional<Pace> add(double done, double total, double seconds);

private:
    struct Point {
        double done, seconds;
    };
    std::optional<Point> anchor_;
    std::optional<double> rate_;
};
