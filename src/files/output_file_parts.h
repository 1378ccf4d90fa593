// What output_file.cpp and the platform's half (output_file_posix.cpp or
// output_file_win.cpp) share. Only those files include it.
#pragma once

#include <string>

namespace cleftwise::output_parts {

// Tries at a fresh temporary name before giving up.
inline constexpr int kNameAttempts = 16;

// A fresh temporary name. Names only need to differ, not to be secret: every
// temporary file is created exclusively.
std::string TemporaryName();

// The folder part of a path ("." for a bare name), its name part, and a name
// put into a folder, with the platform's separators.
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);
std::string Join(const std::string& folder, const std::string& name);

// Follows symbolic links on the last component of path into target. False,
// with the reason, when a link leads nowhere or links loop. A path that does
// not exist (and is no link) is its own target. (Each platform's half.)
bool FollowLinks(const std::string& path, std::string& target, std::string& why);

// The identity of a folder by its name, or nothing when it can't be had;
// and the identity of a name written in it (the normalised path when the
// folder has no identity). (Each platform's half.)
std::string FolderIdentity(const std::string& folder);
std::string IdentityIn(const std::string& folderIdentity, const std::string& target);

}  // namespace cleftwise::output_parts
