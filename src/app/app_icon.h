// The application icon, drawn in code: a page whose middle lines are cut out
// between two brackets.
#pragma once

#include <QIcon>

namespace cleftwise {

QIcon ApplicationIcon();

}  // namespace cleftwise
