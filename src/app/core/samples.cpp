/*
 * Records the sample files' paths in scrambled form in the settings and later reads them back into
 * the file list. Scramble and Unscramble both go through one byte-wise walk that uses a repeating
 * key. SampleFolder prefers the folder beside the program and falls back to the installed data
 * folder. SetUpSamples must have written the snapshot before LoadSamples can find anything.
 * LoadSamplesAndMarkers runs the loading step and then sets both sample markers.
 */
#include "app/core/samples.h"

#include <filesystem>

#include "engine/report.h"
#include "files/fs.h"
#include "folders/file_system.h"
#include "folders/folder_scan.h"

namespace cleftwise {

namespace {

// Checks the length and then the key before producing any output. The key index wraps to 0 after
// the key's last byte, and the yielder runs once per input byte.
template <class Combine>
std::string Walk(std::string_view text, std::string_view key, Yielder& yielder, Combine combine) {
    if (text.size() > kMaxScrambleLength)
        throw Failure("Overflow");
    if (key.empty())
        throw Failure("Invalid procedure call or argument");
    std::string result;
    result.reserve(text.size());
    std::size_t keyPos = 0;
    for (const char c : text) {
        yielder.yield();
        const int a = static_cast<unsigned char>(c);
        const int b = static_cast<unsigned char>(key[keyPos]);
        if (++keyPos == key.size())
            keyPos = 0;
        result.push_back(static_cast<char>(static_cast<unsigned char>(combine(a, b))));
    }
    return result;
}

// The sample files' names in listing order. A program without its sample
// folder simply has no samples.
std::vector<std::string> SampleFileNames(const std::string& folder) {
    // A missing folder gives an empty list rather than an error.
    FileSystem& fs = RealFileSystem();
    std::vector<std::string> names;
    if (!fs.isFolder(folder))
        return names;
    for (const auto& entry : ListFilesInFolder(folder, "*.*", fs))
        names.push_back(entry.name);
    return names;
}

}  // namespace

std::string Scramble(std::string_view text, std::string_view key, Yielder& yielder) {
    // The wrap subtracts 255 rather than 256, so sums stay in 1 to 255 and Unscramble can undo
    // them. For example, 200 + 100 = 300 becomes 45, and Unscramble gives 45 - 100 = -55, which
    // becomes 200.
    return Walk(text, key, yielder, [](int a, int b) {
        int v = a + b;
        if (v > 255)
            v -= 255;
        return v;
    });
}

std::string Unscramble(std::string_view text, std::string_view key, Yielder& yielder) {
    return Walk(text, key, yielder, [](int a, int b) {
        int v = a - b;
        if (v < 1)
            v += 255;
        return v;
    });
}

std::string SampleFolder(const std::string& appFolder) {
    // When neither folder exists, the path beside the program is returned anyway. lexically_normal
    // collapses any "." and ".." segments in the installed path.
    const std::string beside = appFolder + kSeparator + "Samples";
    if (IsFolder(beside))
        return beside;
    // An installed window keeps its samples in its data folder.
    const std::string installed =
        std::filesystem::path(appFolder + kSeparator + CLEFTWISE_DATA_FROM_APP + kSeparator +
                              "Samples")
            .lexically_normal()
            .string();
    return IsFolder(installed) ? installed : beside;
}

void SetUpSamples(const std::string& appFolder, SettingsStore& settings, Yielder& yielder) {
    std::string joined;
    // Each entry is the sample folder, a separator, the file name and a '|'. SampleFolder is
    // looked up again for every name.
    for (const auto& name : SampleFileNames(SampleFolder(appFolder))) {
        joined += SampleFolder(appFolder) + kSeparator + name + "|";
    }
    // Dropping the last '|' leaves an empty string when there are no files, and the empty string
    // is stored. A joined text over 32767 characters makes Scramble throw.
    if (!joined.empty())
        joined.pop_back();
    settings.write(std::string(key::kSnapshot), Scramble(joined, key::kScramble, yielder));
}

void LoadSamples(FileList& list, const SampleServices& services) {
    // A missing snapshot reads as empty, which unscrambles to empty, so nothing is added.
    const std::string stored = services.settings.readOr(std::string(key::kSnapshot), "");
    const std::string joined = Unscramble(stored, key::kScramble, services.yielder);
    if (!joined.empty()) {
        std::size_t begin = 0;
        for (;;) {
            // Splits on '|'. The part after the last bar is handled before the loop stops.
            const auto bar = joined.find('|', begin);
            const std::string part =
                joined.substr(begin, bar == std::string::npos ? std::string::npos : bar - begin);
            // Only existing paths that are not yet listed are appended, so loading twice adds no
            // duplicates.
            if (PathExists(part) && !ListContains(list, part))
                list.AppendListRow(part);
            if (bar == std::string::npos)
                break;
            begin = bar + 1;
        }
    }
    // The offer is made however many files were added, including none.
    if (services.dialogs.askYesNo(std::string(kOpenSampleFolderQuestion))) {
        services.shell.openFolder(SampleFolder(services.appFolder) + kSeparator);
    }
}

void LoadSamplesAndMarkers(FileList& list, FormFields& fields, const SampleServices& services) {
    // The markers are set through setText, so the fields' change handlers store them whenever they
    // differ from the current text.
    Steps steps(services.dialogs, location::kLoadSamples);
    steps.run(100, [&] { LoadSamples(list, services); });
    steps.run(110, [&] { fields.setText(Field::StartMarker, std::string(kSampleMarkerStart)); });
    steps.run(112, [&] { fields.setText(Field::EndMarker, std::string(kSampleMarkerEnd)); });
}

}  // namespace cleftwise
