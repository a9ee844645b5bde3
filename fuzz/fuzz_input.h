// Reads a fuzzer's input as a stream of small values; past its end every
// value reads as zero, so any input decodes to some sequence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fuzz {

class Input {
public:
    Input(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    bool Done() const { return at_ >= size_; }
    uint8_t U8() { return at_ < size_ ? data_[at_++] : 0; }
    uint32_t U32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(U8()) << (8 * i);
        return v;
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    /// Mostly small values, sometimes the whole int32 range: both matter.
    int32_t Value()
    {
        const uint8_t kind = U8();
        if (kind < 160)
            return static_cast<int32_t>(U8()) - 16;
        if (kind < 224)
            return static_cast<int32_t>(U8() | (U8() << 8)) - 1024;
        return I32();
    }
    double F64()
    {
        uint64_t bits = static_cast<uint64_t>(U32()) | (static_cast<uint64_t>(U32()) << 32);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    void Bytes(void *out, size_t n)
    {
        unsigned char *o = static_cast<unsigned char *>(out);
        for (size_t i = 0; i < n; ++i)
            o[i] = U8();
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
};

}  // namespace fuzz
