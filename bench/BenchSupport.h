#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// Small helpers the benchmark programs share.
namespace vellomar::bench {

// xoshiro256**: fast enough that writing, not generating, bounds the tree's creation.
class Random {
public:
    explicit Random(uint64_t seed)
    {
        for (uint64_t &word : m_state) {
            seed += 0x9E3779B97F4A7C15ULL;
            uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
            word = z ^ (z >> 31);
        }
    }
    uint64_t next()
    {
        const uint64_t result = rotl(m_state[1] * 5, 7) * 9;
        const uint64_t t = m_state[1] << 17;
        m_state[2] ^= m_state[0];
        m_state[3] ^= m_state[1];
        m_state[1] ^= m_state[2];
        m_state[0] ^= m_state[3];
        m_state[2] ^= t;
        m_state[3] = rotl(m_state[3], 45);
        return result;
    }
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    int64_t logUniform(int64_t low, int64_t high)
    {
        return static_cast<int64_t>(std::exp(std::log(double(low)) + unit() * (std::log(double(high)) - std::log(double(low)))));
    }
    void fill(char *data, size_t size)
    {
        size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            const uint64_t word = next();
            std::memcpy(data + i, &word, 8);
        }
        for (; i < size; ++i)
            data[i] = static_cast<char>(next());
    }

private:
    static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    uint64_t m_state[4];
};

// A number from a /proc file line "key value …" (0 when absent), e.g. rchar in /proc/self/io.
inline int64_t procValue(const char *file, const char *key)
{
    QFile in(QString::fromLatin1(file));
    if (!in.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : in.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(static_cast<qsizetype>(std::strlen(key))).trimmed().split(' ').first().toLongLong();
    return 0;
}

// The record counts a quarantine benchmark is run with (its plain numeric arguments; 10,000
// and 100,000 when none is given) and the one whole-number option "<prefix><n>" it takes.
struct CountsAndOption {
    QList<int> counts;
    int option;
};
inline CountsAndOption readCountsAndOption(int argc, char **argv, const QString &prefix, int fallback)
{
    CountsAndOption read{{}, fallback};
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument.startsWith(prefix))
            read.option = std::max(1, argument.mid(prefix.size()).toInt());
        else if (argument.toInt() > 0)
            read.counts.append(argument.toInt());
    }
    if (read.counts.isEmpty())
        read.counts = {10000, 100000};
    return read;
}

} // namespace vellomar::bench
