/*
 * Turns the times that callers' functions return into spreads, and spreads into rows that are
 * judged and printed. interleave keeps the times of one round at the same index on each side,
 * timeRow forms a ratio per round and only then takes the spread, and print asks met for the
 * verdict. The printed median is therefore a median of ratios, not a ratio of medians. Nothing is
 * kept between calls.
 */
#include "hpbench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace hpbench {

Spread spreadOf(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    // Sorting first is what makes front and back the extremes. For 1, 2, 3, 10 the index is 4 / 2
    // = 2, so the median is 3.
    return {values.front(), values[values.size() / 2], values.back()};
}

int rounds(int fallback)
{
    const char* value = std::getenv("HP_BENCH_ROUNDS");
    // atoi gives 0 for text without a leading number, so "abc", "0" and "-3" all end in the
    // fallback, while "12x" gives 12.
    const int n = value ? std::atoi(value) : 0;
    return n > 0 ? n : fallback;
}

Rounds interleave(int rounds, const std::function<double()>& ours, const std::function<double()>& base)
{
    Rounds r;
    for (int i = 0; i < rounds; ++i) {
        double o = 0, b = 0;
        // Round 0 starts with base, round 1 with ours. With an odd number of rounds base leads
        // once more.
        if (i % 2) {
            o = ours();
            b = base();
        } else {
            b = base();
            o = ours();
        }
        r.ours.push_back(o);
        r.base.push_back(b);
    }
    return r;
}

std::vector<std::vector<double>> interleave(int rounds, const std::vector<std::function<double()>>& sides)
{
    std::vector<std::vector<double>> times(sides.size());
    const size_t n = sides.size();
    for (int i = 0; i < rounds; ++i) {
        for (size_t k = 0; k < n; ++k) {
            // With three sides, round 1 runs 1, 2, 0. Times are filed by side, not by running
            // order. Without sides the inner loop is never entered, so the modulo by zero is not
            // reached.
            const size_t side = (size_t(i) + k) % n;
            times[side].push_back(sides[side]());
        }
    }
    return times;
}

std::vector<double> timeRatios(const Rounds& r)
{
    std::vector<double> v;
    // A round with a zero base time gives 0 instead of a division by zero, and still counts in the
    // spread.
    for (size_t i = 0; i < r.ours.size() && i < r.base.size(); ++i)
        v.push_back(r.base[i] > 0 ? r.ours[i] / r.base[i] : 0.0);
    return v;
}

std::vector<double> rateRatios(const Rounds& r)
{
    std::vector<double> v;
    // Times of 20 for ours and 10 for base give 0.5, so here larger is better, the reverse of
    // timeRatios.
    for (size_t i = 0; i < r.ours.size() && i < r.base.size(); ++i)
        v.push_back(r.ours[i] > 0 ? r.base[i] / r.ours[i] : 0.0);
    return v;
}

bool met(const Row& row)
{
    // A row without a target counts as met; an unknown comparison falls through to not met.
    if (row.comparison.empty())
        return true;
    const double v = row.onMax ? row.value.max : row.value.median;
    if (row.comparison == "<=")
        return v <= row.target;
    if (row.comparison == ">=")
        return v >= row.target;
    if (row.comparison == "<")
        return v < row.target;
    return false;
}

// Unit, comparison and the use of the median come from Row's defaults. A caller that wants no
// target clears comparison afterwards.
Row timeRow(std::string id, std::string measure, std::string baseline, const Rounds& r, double target)
{
    Row row;
    row.id = std::move(id);
    row.measure = std::move(measure);
    row.baseline = std::move(baseline);
    row.value = spreadOf(timeRatios(r));
    row.target = target;
    return row;
}

Row memoryRow(std::string id, std::string measure, std::string baseline, const Spread& value, double limitMiB)
{
    Row row;
    row.id = std::move(id);
    row.measure = std::move(measure);
    row.baseline = std::move(baseline);
    row.value = value;
    row.unit = "MiB";
    row.comparison = "<";
    row.target = limitMiB;
    row.onMax = true;
    return row;
}

void print(const Row& row)
{
    std::string target = "none";
    if (!row.comparison.empty()) {
        char figure[64];
        std::snprintf(figure, sizeof figure, "%g", row.target);
        target = std::string(row.onMax ? "max " : "median ") + row.comparison + " " + figure
                 + (row.unit == "x" ? "x" : " " + row.unit)
                 + (met(row) ? ": met" : ": not met");
    }
    // Figures are rounded here but judged unrounded: a median of 1.204 against 1.2 shows as 1.2
    // and is not met.
    std::printf("%s: %.3g / %.3g / %.3g %s (min/median/max) against %s; target %s\n", row.measure.c_str(),
                row.value.min, row.value.median, row.value.max, row.unit.c_str(), row.baseline.c_str(),
                target.c_str());
    // Text fields are written as they are, so a tab or newline in them would break the row.
    std::printf("@row\t%s\t%s\t%s\t%.4f\t%.4f\t%.4f\t%s\t%s\t%g\t%s\n", row.id.c_str(), row.measure.c_str(),
                row.baseline.c_str(), row.value.min, row.value.median, row.value.max, row.unit.c_str(),
                row.comparison.empty() ? "-" : row.comparison.c_str(), row.target, row.onMax ? "max" : "median");
    std::fflush(stdout);
}

void printSide(const char* label, const std::vector<double>& values, const char* unit)
{
    const Spread s = spreadOf(values);
    std::printf("  %-40s %10.3f %10.3f %10.3f %s\n", label, s.min, s.median, s.max, unit);
    std::fflush(stdout);
}

double monotonicSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool syncFile(const std::string& path)
{
    // A read-only descriptor is enough, since fsync acts on the file and not on what this
    // descriptor wrote.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

std::string resultProblem(const std::string& ours, const std::string& theirs, long long size,
                          const std::vector<double>& memory)
{
    std::ifstream a(ours, std::ios::binary);
    std::ifstream b(theirs, std::ios::binary);
    if (!a || !b)
        return "a result file cannot be read: " + (a ? theirs : ours);
    std::vector<char> x(1 << 16), y(1 << 16);
    long long total = 0;
    for (;;) {
        a.read(x.data(), std::streamsize(x.size()));
        b.read(y.data(), std::streamsize(y.size()));
        // Only the bytes just read are compared, as the buffers' tails keep older data. A
        // 70000-byte file takes reads of 65536, 4464 and 0, and the last ends the loop.
        if (a.gcount() != b.gcount() || !std::equal(x.begin(), x.begin() + a.gcount(), y.begin()))
            return ours + " is not the same as " + theirs;
        total += a.gcount();
        if (a.gcount() == 0)
            break;
    }
    if (size >= 0 && total != size)
        return ours + " holds " + std::to_string(total) + " bytes, not " + std::to_string(size);
    if (std::any_of(memory.begin(), memory.end(), [](double m) { return m < 0; }))
        return "peak memory is not measurable here (/proc/self/clear_refs refused)";
    return std::string();
}

} // namespace hpbench
