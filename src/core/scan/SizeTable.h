#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vellomar::core {

// A small value for each file size, in one open-addressed table that doubles as it fills: a
// scan asks it for every listed file, where a node per size would cost an allocation each.
// Sizes are never negative.
template <typename Value>
class SizeTable final {
public:
    explicit SizeTable(size_t expected = 0)
    {
        size_t slots = 16;
        while (slots < expected * 2)
            slots *= 2;
        m_slots.resize(slots);
    }

    // The value of `size`, made as Value{} the first time it is asked for.
    Value &at(int64_t size)
    {
        if ((m_used + 1) * 2 > m_slots.size())
            grow();
        Slot &slot = slotOf(m_slots, size);
        if (slot.size < 0) {
            slot.size = size;
            ++m_used;
        }
        return slot.value;
    }

private:
    struct Slot {
        int64_t size = -1;
        Value value{};
    };

    static Slot &slotOf(std::vector<Slot> &slots, int64_t size)
    {
        const size_t mask = slots.size() - 1;
        for (size_t at = (static_cast<uint64_t>(size) * 0x9E3779B97F4A7C15ULL) >> 20 & mask;; at = (at + 1) & mask)
            if (slots[at].size == size || slots[at].size < 0)
                return slots[at];
    }

    void grow()
    {
        std::vector<Slot> larger(m_slots.size() * 2);
        for (Slot &slot : m_slots)
            if (slot.size >= 0)
                slotOf(larger, slot.size) = std::move(slot);
        m_slots.swap(larger);
    }

    std::vector<Slot> m_slots;
    size_t m_used = 0;
};

} // namespace vellomar::core
