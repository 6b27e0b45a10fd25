// Console output as usual, plus each benchmark's time per iteration, so that a benchmark program
// can print its ratios after the table. A program derives from it and prints its own ratios in
// PrintRatios(), which runs once every benchmark has been reported.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    enum class Clock { Real, Cpu };

    explicit RatioReporter(Clock clock) : m_Clock(clock) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            const double time = m_Clock == Clock::Real ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
            Entry& entry = m_Times[Key(run)];
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") {
                    entry.median = time;
                    entry.fromMedian = true;
                }
            } else {
                entry.sum += time;
                ++entry.count;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        PrintRatios();
    }

protected:
    virtual void PrintRatios() const = 0;

    // The time per iteration of the benchmark named so (its function name, then "/" and its
    // arguments if it has any), in the unit it reports in: with repetitions their median, else the
    // mean of its runs. -1 when it did not run (filtered out or failed).
    double Time(const std::string& name) const {
        const auto found = m_Times.find(name);
        if (found == m_Times.end()) {
            return -1.0;
        }
        const Entry& entry = found->second;
        if (entry.fromMedian) {
            return entry.median;
        }
        return entry.count > 0 ? entry.sum / entry.count : -1.0;
    }

private:
    struct Entry {
        double sum = 0.0;
        int count = 0;
        double median = 0.0;
        bool fromMedian = false;
    };

    static std::string Key(const Run& run) {
        return run.run_name.args.empty() ? run.run_name.function_name
                                         : run.run_name.function_name + "/" + run.run_name.args;
    }

    Clock m_Clock;
    std::map<std::string, Entry> m_Times;
};
