// A counterfeit (or sound) USB stick as a real block device: pv-fake-stick's file, mounted in a
// temporary folder and attached to a loop device; detached and unmounted when the object goes.
// Needs root, /dev/fuse and losetup; unavailable() says why not.
#pragma once

#include <cstdint>
#include <string>

class FakeStick {
public:
    enum class Fault { sound, drop, wrap };

    FakeStick(uint64_t claimed, uint64_t real, Fault fault);
    ~FakeStick();
    FakeStick(const FakeStick&) = delete;
    FakeStick& operator=(const FakeStick&) = delete;

    static std::string unavailable();

    bool ok() const { return !device_.empty(); }
    const std::string& device() const { return device_; }

private:
    std::string folder_;
    std::string device_;
    int pid_ = -1;
};

#define SKIP_WITHOUT_FAKE_STICKS()                                                                 \
    if (const std::string why = FakeStick::unavailable(); !why.empty()) GTEST_SKIP() << why
