#pragma once

// What every benchmark shares: interleaved rounds, their spread, and the
// result lines that bench/run gathers into one table.
//
// A result line is "@row" followed by tab-separated fields: id, measure,
// baseline, min, median, max, unit, comparison ("<=", ">=", "<", or "-"
// for a figure without a target), target and the figure the target is
// judged on ("median" or "max").

#include <functional>
#include <string>
#include <vector>

namespace hpbench {

struct Spread
{
    double min = 0;
    double median = 0;
    double max = 0;
};

// Empty values give zeros; an even count takes the upper middle value.
Spread spreadOf(std::vector<double> values);

// The times (any unit) of each side in each round.
struct Rounds
{
    std::vector<double> ours;
    std::vector<double> base;
};

// The rounds to run: HP_BENCH_ROUNDS when set (for profiling runs), else
// the benchmark's own number.
int rounds(int fallback);

// Runs both sides once per round; the side that runs first changes every
// round, so that drift of a shared machine falls on both alike.
Rounds interleave(int rounds, const std::function<double()>& ours, const std::function<double()>& base);

// The same for any number of sides: each round starts with the next side
// and goes round; one vector of times per side.
std::vector<std::vector<double>> interleave(int rounds, const std::vector<std::function<double()>>& sides);

// Per round: ours / base (how many times the baseline's time).
std::vector<double> timeRatios(const Rounds& r);
// Per round: base / ours (our rate as a share of the baseline's rate).
std::vector<double> rateRatios(const Rounds& r);

struct Row
{
    std::string id;
    std::string measure;
    std::string baseline;
    Spread value;
    std::string unit = "x";
    // Empty: a figure shown beside another, without a target of its own.
    std::string comparison = "<=";
    double target = 0;
    bool onMax = false;
};

// How many times the baseline's time, per round, judged on the median: at most target.
Row timeRow(std::string id, std::string measure, std::string baseline, const Rounds& r, double target);
// A memory figure in MiB, judged on its largest value: below limitMiB.
Row memoryRow(std::string id, std::string measure, std::string baseline, const Spread& value, double limitMiB);

bool met(const Row& row);
// Prints the row readably and as a result line; flushes stdout.
void print(const Row& row);
// A readable line of one side's times.
void printSide(const char* label, const std::vector<double>& values, const char* unit);

// Puts a baseline's output file on the disk, as our side's files are
// before they count as written; true when it worked.
bool syncFile(const std::string& path);
// Why a run does not count, empty when it does: our file is not size bytes
// (size < 0: any size), or not the same bytes as the baseline's file, or a
// round's memory figure (MiB; negative when it could not be read) is missing.
std::string resultProblem(const std::string& ours, const std::string& theirs, long long size,
                          const std::vector<double>& memory = {});

// Seconds since an arbitrary fixed point, from the clock that every
// thread and process of this machine shares.
double monotonicSeconds();

} // namespace hpbench
