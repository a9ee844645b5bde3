#include "host/record_layout.h"

namespace host {

RecordLayout LayOut(const Slot *slots, int count)
{
    RecordLayout layout = {};
    size_t at = 0;
    for (int i = 0; i < count; ++i) {
        const size_t width = slots[i] == Slot::Pointer ? sizeof(void *) : sizeof(int32_t);
        at = (at + width - 1) / width * width;  // natural alignment
        layout.offset[i] = at;
        at += width;
    }
    layout.size = (at + sizeof(void *) - 1) / sizeof(void *) * sizeof(void *);
    return layout;
}

namespace {

constexpr Slot I = Slot::Int32;
constexpr Slot P = Slot::Pointer;

constexpr Slot kFilterSlots[kFilterSlotCount] = {
    I, I, I, P, I, P, P, P, P,  //   0..32: flags, words, name, count, four arrays
    I, I, I,                    //  36..44
    P, P, P, P, P,              //  48..64: frame, two unused, update, message
    P, I,                       //  68, 72: trackValues, host word
    P, I, P,                    //  76..84: extra data, its size, information
    I, I, P,                    //  88..96: host fields, services
    I, I, I, I, I, I, I, I, I, I, I, I, I, I, I,  // 100..156
};

constexpr Slot kFrameSlots[kFrameSlotCount] = {
    I, P, P, I, I, I, I, I,  // flags, edit, temp, width, height, stride, -, index
    I, I, I, I, I, I, I, I,  // the host's own
};

}  // namespace

const RecordLayout &FilterTableLayout()
{
    static const RecordLayout layout = LayOut(kFilterSlots, kFilterSlotCount);
    return layout;
}

const RecordLayout &FrameInfoLayout()
{
    static const RecordLayout layout = LayOut(kFrameSlots, kFrameSlotCount);
    return layout;
}

}  // namespace host
