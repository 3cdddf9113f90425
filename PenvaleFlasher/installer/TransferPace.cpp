#include "installer/TransferPace.h"

#include <algorithm>
#include <cmath>

std::optional<Pace> PaceMeter::add(double done, double total, double seconds) {
    // A count that went back, or a clock that did, starts the measurement afresh.
    if (!anchor_ || done < anchor_->done || seconds < anchor_->seconds) {
        anchor_ = Point{done, seconds};
    } else if (const double interval = seconds - anchor_->seconds; interval >= minInterval) {
        const double rate = (done - anchor_->done) / interval;
        const double weight = 1 - std::exp(-interval / smoothing);
        rate_ = rate_ ? *rate_ + (rate - *rate_) * weight : rate;
        anchor_ = Point{done, seconds};
    }
    if (!rate_) return std::nullopt;
    const double left = std::max(total - done, 0.0);
    // A stalled transfer has no time left to tell: none rather than an endless guess.
    if (!(*rate_ > 0)) return Pace{0, std::nullopt};
    return Pace{*rate_, left / *rate_};
}
