// The occasional visit of the maker's home page at start-up.
#pragma once

#include <random>
#include <string_view>

#include "services/services.h"

namespace cleftwise {

inline constexpr std::string_view kHomePageUrl = "https://www.example.com/cleftwise/";
// The draw (1 to 100) that opens the home page.
inline constexpr int kHomePageDraw = 7;

// A uniform draw in [0, 1).
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual double uniform() = 0;
};

// Seeded from the time of day.
class TimeSeededRandom final : public RandomSource {
public:
    TimeSeededRandom();
    double uniform() override;

private:
    std::mt19937 engine_;
};

// Draws a whole number from 1 to 100; on 7 the home page is opened.
// Returns the number drawn.
int VisitHomePage(Shell& shell, RandomSource& random);

}  // namespace cleftwise
