// The product name and the application title: the caption of every message
// box and input box shown without a caption of its own.
#pragma once

#include <string>
#include <string_view>

namespace cleftwise {

inline constexpr std::string_view kProductName = "Cleftwise";
inline constexpr std::size_t kMaxTitleLength = 40;

// The title derived from a product name: the last word is cut off (at least
// once) until at most 40 characters remain. A name without a space is kept
// whole, shortened to its first 40 characters when longer.
std::string MakeApplicationTitle(std::string_view productName);

// Makes the title of the product name the application title.
void SetApplicationTitle(std::string_view productName = kProductName);

// The current application title (the product name until SetApplicationTitle ran).
std::string ApplicationTitle();

}  // namespace cleftwise
