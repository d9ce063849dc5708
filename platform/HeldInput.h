#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

// Bytes taken from the driver's input queue ahead of the read that wants them, kept in the
// order they came. A port that holds what has come can sleep until the next byte: the
// driver then has nothing queued that would wake the wait at once.
class CHeldInput {
public:
    static constexpr unsigned kCapacity = 4096;

    unsigned Count() const { return m_end - m_start; }
    bool Full() const { return Count() == kCapacity; }
    // Where bytes taken from the driver go, and how many fit (0 when full).
    uint8_t* Room(unsigned& room)
    {
        if (m_start > 0) {
            std::memmove(m_bytes.data(), m_bytes.data() + m_start, Count());
            m_end -= m_start;
            m_start = 0;
        }
        room = kCapacity - m_end;
        return m_bytes.data() + m_end;
    }
    void Added(unsigned count) { m_end += count; }
    // Moves up to `count` of the oldest bytes to `buffer`; returns how many.
    unsigned Take(uint8_t* buffer, unsigned count)
    {
        const unsigned taken = std::min(count, Count());
        std::memcpy(buffer, m_bytes.data() + m_start, taken);
        m_start += taken;
        if (m_start == m_end)
            m_start = m_end = 0;
        return taken;
    }
    void Clear() { m_start = m_end = 0; }

private:
    std::array<uint8_t, kCapacity> m_bytes{};
    unsigned m_start = 0;
    unsigned m_end = 0;
};
