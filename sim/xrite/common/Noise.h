// Small, repeatable measurement noise: the same seed gives the same values on
// every platform.
#pragma once

#include <cstdint>

namespace xritesim {

class Noise {
public:
    explicit Noise(std::uint64_t seed = 1) : state_(seed ? seed : 1) {}

    void Reseed(std::uint64_t seed) { state_ = seed ? seed : 1; }

    // Uniform in [-amplitude, amplitude].
    float Next(float amplitude)
    {
        // xorshift64*
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        std::uint64_t bits = (state_ * 0x2545F4914F6CDD1DULL) >> 40;             // 24 bits
        double unit = static_cast<double>(bits) / static_cast<double>(1u << 24); // [0, 1)
        return static_cast<float>((unit * 2.0 - 1.0) * amplitude);
    }

private:
    std::uint64_t state_;
};

} // namespace xritesim
