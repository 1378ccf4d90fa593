/*
 * Seeds a Mersenne Twister from the system clock and turns one uniform draw into a number from 1
 * to 100; the home page opens on one particular value.
 */
#include "app/core/home_page.h"

#include <chrono>
#include <string>

namespace cleftwise {

TimeSeededRandom::TimeSeededRandom()
    : engine_(static_cast<std::mt19937::result_type>(
          std::chrono::system_clock::now().time_since_epoch().count())) {}

double TimeSeededRandom::uniform() {
    return std::uniform_real_distribution<double>(0.0, 1.0)(engine_);
}

int VisitHomePage(Shell& shell, RandomSource& random) {
    // A draw in [0, 1) times 100, truncated, gives 0 to 99, and adding 1 gives 1 to 100. For
    // example, 0.0612 becomes 6, then 7.
    const int draw = static_cast<int>(random.uniform() * 100.0) + 1;
    if (draw == kHomePageDraw)
        shell.openUrl(std::string(kHomePageUrl));
    return draw;
}

}  // namespace cleftwise
