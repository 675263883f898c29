#pragma once

#include "foundation/Progress.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace selvy::test {

/// When a run's token is cancelled: never, before the work starts, or at one of its reports.
struct CancelCase {
    std::string label;
    bool cancelBefore = false;
    std::optional<size_t> cancelAtReport;  ///< counted from 1

    bool cancels() const { return cancelBefore || cancelAtReport; }
};

inline void PrintTo(const CancelCase& c, std::ostream* out) { *out << c.label; }

/// The cases every kind of long work is run with; `whileRunning` is a report that comes when
/// the work is well under way.
inline std::vector<CancelCase> cancelCases(size_t whileRunning)
{
    return {{"runs to the end", false, std::nullopt},
            {"cancelled before it starts", true, std::nullopt},
            {"cancelled at its first report", false, 1},
            {"cancelled while running", false, whileRunning}};
}

/// A sink that keeps every report and cancels the token as its case says.
class ProgressRecorder : public ProgressSink {
public:
    explicit ProgressRecorder(const CancelCase& c) : m_case(c)
    {
        if (c.cancelBefore) m_token.cancel();
    }

    void report(double fraction, std::string_view) override
    {
        fractions.push_back(fraction);
        if (m_case.cancelAtReport && fractions.size() == *m_case.cancelAtReport) m_token.cancel();
    }

    Progress progress() { return Progress{this, m_token}; }

    /// Fractions within 0 … 1 that never go back and, for a run that finished, end at 1.
    void expectOrderly(bool finished) const
    {
        for (size_t i = 0; i < fractions.size(); ++i) {
            EXPECT_GE(fractions[i], 0.0) << "report " << i;
            EXPECT_LE(fractions[i], 1.0) << "report " << i;
            if (i > 0) {
                EXPECT_GE(fractions[i], fractions[i - 1]) << "report " << i << " goes back";
            }
        }
        if (finished) {
            ASSERT_FALSE(fractions.empty());
            EXPECT_EQ(fractions.back(), 1.0);
        }
    }

    std::vector<double> fractions;

private:
    CancelCase m_case;
    CancelToken m_token;
};

}  // namespace selvy::test
