// The application shell's core: scrambling of the sample list and its way
// through the real settings file, the application title, the home-page draw,
// and the start-up sequence on a stand-in window.
#include <gtest/gtest.h>

#include <QSettings>
#include <QString>
#include <algorithm>
#include <cstdlib>
#include <map>

#include "app/core/app_title.h"
#include "app/core/form_fields.h"
#include "app/core/home_page.h"
#include "app/core/samples.h"
#include "app/core/settings_store.h"
#include "app/core/startup.h"
#include "cli/recent_sets_option.h"
#include "services/recent_sets.h"
#include "support/recorders.h"
#include "support/temp_dir.h"

namespace cleftwise {
namespace {

using test::MemorySettings;
using test::RecordingDialogs;
using test::RecordingShell;
using test::TempDir;

// Counts the calls to yield, so a test can check that scrambling yields once per character.
class CountingYielder : public Yielder {
public:
    int count = 0;
    void yield() override { ++count; }
};

// Builds a string from byte values, so test cases can name codes above 127 exactly.
std::string Codes(std::initializer_list<int> codes) {
    std::string s;
    for (int c : codes)
        s.push_back(static_cast<char>(c));
    return s;
}

// Holds every byte value except 0, in ascending order.
std::string AllCodes1To255() {
    std::string s;
    for (int c = 1; c <= 255; ++c)
        s.push_back(static_cast<char>(c));
    return s;
}

TEST(Scramble, AddsTheKeyCodesWrappingAbove255) {
    struct Case {
        std::string text, key, scrambled;
    };
    // Each case is checked both ways. With the key "abc", each 'a' (97) becomes 97+97=194,
    // 97+98=195 and 97+99=196, and then the key starts over. In the third case, 255+97=352 comes
    // back as 352-255=97.
    const Case cases[] = {
        // One-character key: every character moves by the same amount.
        {"abc", "b", Codes({97 + 98, 98 + 98, 99 + 98})},
        // The key position wraps after the key's last character.
        {"aaaaa", "abc", Codes({194, 195, 196, 194, 195})},
        // A sum above 255 comes back into 1..255 by subtracting 255.
        {Codes({255, 200, 1}), "a", Codes({97, 297 - 255, 98})},
        {"", "lanterns", ""},
    };
    for (const auto& c : cases) {
        CountingYielder yielder;
        EXPECT_EQ(Scramble(c.text, c.key, yielder), c.scrambled) << c.text;
        EXPECT_EQ(yielder.count, static_cast<int>(c.text.size())) << "one yield per character";
        NoYield none;
        // Unscrambling with the same key must give back the plain text, including for the empty
        // text.
        EXPECT_EQ(Unscramble(c.scrambled, c.key, none), c.text) << c.text;
    }
}

// The limit is 32767 characters: that length passes, one more throws Failure, and Unscramble
// refuses the same length.
TEST(Scramble, RefusesTextsOver32767Characters) {
    NoYield none;
    EXPECT_EQ(Scramble(std::string(32767, 'x'), "lanterns", none).size(), 32767u);
    EXPECT_THROW(Scramble(std::string(32768, 'x'), "lanterns", none), Failure);
    EXPECT_THROW(Unscramble(std::string(32768, 'x'), "lanterns", none), Failure);
}

// The scrambled sample list holds any code from 1 to 255: it must come back
// from the settings file byte for byte, read by a fresh store.
TEST(SettingsStore, ScrambledSnapshotSurvivesTheIniFileByteForByte) {
    TempDir dir;
    const QString ini = QString::fromStdString(dir.at("Cleftwise.ini"));
    NoYield none;
    const std::string plain = AllCodes1To255() + "|" + AllCodes1To255();
    const std::string scrambled = Scramble(plain, "lanterns", none);
    // Each value tests something the ini format could alter: every code from 1 to 255, leading and
    // trailing spaces, punctuation, a value shaped like QSettings type markup, a non-ASCII folder,
    // an empty text and three kinds of line end.
    const std::map<std::string, std::string> values{
        {"Snapshot", scrambled},
        {"Raw", AllCodes1To255()},
        {"Text1", "<removeme>"},
        {"Text5", "  a, b; c = d  "},
        {"Text2", "@ByteArray(x)"},
        {"Text3", "/home/åsa/Skrivbord/"},
        {"Empty", ""},
        {"Lines", "one\r\ntwo\nthree\r"},
    };
    {
        // The inner scope destroys both stores before the fresh one reads, so the values must come
        // from the file itself.
        QtSettingsStore store(ini);
        for (const auto& [k, v] : values)
            store.write(k, v);
        // No explicit save: every write is on disk already.
        QtSettingsStore other(ini);
        // A second store on the same file sees the write at once, without any flush.
        EXPECT_EQ(other.read("Text1"), "<removeme>");
    }
    QtSettingsStore fresh(ini);
    for (const auto& [k, v] : values)
        EXPECT_EQ(fresh.read(k), v) << k;
    // The scrambled sample list, read back from the file, must still unscramble to the original.
    EXPECT_EQ(Unscramble(*fresh.read("Snapshot"), "lanterns", none), plain);
    // A key that was never written reads as nullopt, not as an empty text.
    EXPECT_EQ(fresh.read("Check10"), std::nullopt);

    // The keys live in the group "Cleftwise".
    QSettings raw(ini, QSettings::IniFormat);
    // Read with plain QSettings, the key appears only with the group name as its prefix.
    EXPECT_EQ(raw.value(QStringLiteral("Cleftwise/Text1")).toString(),
              QStringLiteral("<removeme>"));
}

TEST(SettingsStore, UserStoreIsAnIniFileUnderTheOrganisation) {
    TempDir dir;
    // QSettings finds the user's config folder through XDG_CONFIG_HOME.
    ASSERT_EQ(setenv("XDG_CONFIG_HOME", dir.str().c_str(), 1), 0);
    // With XDG_CONFIG_HOME pointing into the temporary folder, the default store must sit in the
    // organisation's folder below it and hold its values as plain key=value lines.
    QtSettingsStore store;
    EXPECT_EQ(store.fileName().toStdString(), dir.at("Quillmere/Cleftwise.ini"));
    store.write("Text3", "/tmp/");
    EXPECT_NE(test::ReadFile(dir.at("Quillmere/Cleftwise.ini")).find("Text3=/tmp/"),
              std::string::npos);
}

TEST(ApplicationTitle, CutsTheLastWordUntilAtMost40Characters) {
    struct Case {
        std::string name, title;
    };
    // In the third case the first cut leaves 39 characters, which is within 40. With "Etaaa" the
    // first cut leaves 41, so one more word goes, leaving 35. A single long word is cut to 40
    // characters, and "x " followed by 45 letters keeps only "x".
    const Case cases[] = {
        {"Cleftwise", "Cleftwise"},
        {"Cleftwise Text Remover", "Cleftwise Text"},  // cut once even when short
        {"Alpha Beta Gamma Delta Epsilon Zeta Eta Theta",
         "Alpha Beta Gamma Delta Epsilon Zeta Eta"},
        {"Alpha Beta Gamma Delta Epsilon Zeta Etaaa Theta",
         "Alpha Beta Gamma Delta Epsilon Zeta"},  // first cut leaves 40+1
        {std::string(45, 'w'), std::string(40, 'w')},
        {"x " + std::string(45, 'w'), "x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeApplicationTitle(c.name), c.title) << c.name;
    SetApplicationTitle("Cleftwise Text Remover");
    EXPECT_EQ(ApplicationTitle(), "Cleftwise Text");
    // Called without a name, the title goes back to the default name.
    SetApplicationTitle();
    EXPECT_EQ(ApplicationTitle(), "Cleftwise");
}

// Returns the same uniform value on every call, so the draw is fixed.
class FixedRandom : public RandomSource {
public:
    explicit FixedRandom(double value) : value_(value) {}
    double uniform() override { return value_; }

private:
    double value_;
};

TEST(VisitHomePage, OpensTheHomePageOnlyOnTheDrawOf7) {
    const struct {
        double uniform;
        int draw;
    } cases[] = {{0.0, 1}, {0.0599, 6}, {0.06, 7}, {0.0699, 7}, {0.07, 8}, {0.99999, 100}};
    for (const auto& c : cases) {
        RecordingShell shell;
        FixedRandom random(c.uniform);
        EXPECT_EQ(VisitHomePage(shell, random), c.draw);
        // Only draw 7 opens the home page, and only once; no draw opens a folder.
        if (c.draw == 7) {
            ASSERT_EQ(shell.openedUrls.size(), 1u);
            EXPECT_EQ(shell.openedUrls[0], kHomePageUrl);
            EXPECT_NE(shell.openedUrls[0].find(".example."), std::string::npos);
        } else {
            EXPECT_TRUE(shell.openedUrls.empty()) << c.uniform;
        }
        EXPECT_TRUE(shell.openedFolders.empty());
    }
}

// A window stand-in: its fields fire their handlers on a change, as the
// widgets do.
class FakeForm : public FormView {
public:
    // Holds field values in maps. An unset text reads as empty and an unset check reads as 0.
    explicit FakeForm(SettingsStore& settings) : settings_(settings) {}
    std::map<Field, std::string> texts;
    std::map<Field, int> checks;
    std::string caption, header, skin, cursor;
    int columnWidth = 0;

    std::string text(Field f) const override {
        auto it = texts.find(f);
        return it == texts.end() ? "" : it->second;
    }
    void setText(Field f, const std::string& t) override {
        // A value equal to the current one changes nothing and stores nothing, just as a widget
        // fires no change for it. That is why a restore writes only the keys whose value differed
        // from the field's value.
        if (text(f) == t)
            return;
        texts[f] = t;
        StoreFieldText(settings_, f, t);
    }
    int checkState(Field f) const override {
        auto it = checks.find(f);
        return it == checks.end() ? 0 : it->second;
    }
    void setCheckState(Field f, int s) override {
        if (checkState(f) == s)
            return;
        checks[f] = s;
        StoreCheckState(settings_, f, s);
    }
    // The look-and-feel calls only record their argument, for the tests to check.
    void applySkin(const std::string& file) override { skin = file; }
    void loadCustomPointer(const std::string& file) override { cursor = file; }
    void setCaptionAndIcon(const std::string& c) override { caption = c; }
    void addListColumn(const std::string& h) override { header = h; }
    void setListColumnWidth(int twips) override { columnWidth = twips; }

private:
    SettingsStore& settings_;
};

class StartupTest : public ::testing::Test {
protected:
    // Each test gets its own temporary application folder and in-memory settings. The random value
    // 0.5 gives draw 51, so the home page never opens.
    TempDir dir;
    MemorySettings settings;
    RecordingDialogs dialogs;
    RecordingShell shell;
    NoYield yielder;
    FixedRandom random{0.5};
    std::string desktop = "/home/user/Desktop/";
    bool desktopFails = false;

    std::string appFolder() const { return dir.str(); }

    // Runs start-up with a desktop lookup that throws Failure while desktopFails is set. The tests
    // compare the returned number with the reports recorded.
    int load(FakeForm& form) {
        return RunStartUp(
            form, StartupServices{appFolder(), settings, dialogs, shell, yielder, random, [this] {
                                      if (desktopFails)
                                          throw Failure("no desktop");
                                      return desktop;
                                  }});
    }

    // Returns the keys in the order they were written, repeats included.
    std::vector<std::string> writtenKeys() const {
        std::vector<std::string> keys;
        for (const auto& [k, v] : settings.writes)
            keys.push_back(k);
        return keys;
    }
};

// Files in the Samples folder, including a dot file, make up the sample list. With nothing stored
// the fields keep their defaults, and only the sample list and the desktop folder (as the results
// folder) are written.
TEST_F(StartupTest, FirstStartStoresOnlyTheDesktopFolderAndTheSampleList) {
    dir.write("Samples/a.txt", "1");
    dir.write("Samples/b.txt", "2");
    dir.write("Samples/.hidden", "3");
    FakeForm form(settings);
    EXPECT_EQ(load(form), 0);
    EXPECT_TRUE(dialogs.reports.empty());

    EXPECT_EQ(writtenKeys(), (std::vector<std::string>{"Snapshot", "Text3"}));
    EXPECT_EQ(form.text(Field::ResultsFolder), desktop);
    for (Field f : {Field::StartMarker, Field::EndMarker, Field::Replacement})
        EXPECT_EQ(form.text(f), "");
    EXPECT_EQ(form.checkState(Field::RemoveMarkers), 0);
    EXPECT_EQ(form.checkState(Field::LineBreak), 0);
    EXPECT_EQ(form.caption, "Cleftwise");
    EXPECT_EQ(form.header, "File(s)");
    // This is the list column's width in twips.
    EXPECT_EQ(form.columnWidth, 7000);
    EXPECT_EQ(form.skin, "");
    EXPECT_EQ(form.cursor, "");

    // The sample list: the three full paths joined by "|", hidden file included.
    NoYield none;
    std::string joined = Unscramble(*settings.read("Snapshot"), "lanterns", none);
    std::vector<std::string> parts;
    // Splits the unscrambled list on '|' and sorts it, so the test does not depend on the order in
    // which the folder is listed.
    for (std::size_t b = 0;;) {
        auto e = joined.find('|', b);
        parts.push_back(joined.substr(b, e == std::string::npos ? e : e - b));
        if (e == std::string::npos)
            break;
        b = e + 1;
    }
    std::sort(parts.begin(), parts.end());
    EXPECT_EQ(parts, (std::vector<std::string>{dir.at("Samples/.hidden"), dir.at("Samples/a.txt"),
                                               dir.at("Samples/b.txt")}));
}

// An existing but empty sample folder still writes Snapshot, twice, with an empty value.
TEST_F(StartupTest, EmptySampleFolderIsSetUpAtBothChecks) {
    std::filesystem::create_directories(dir.at("Samples"));
    FakeForm form(settings);
    load(form);
    EXPECT_EQ(writtenKeys(), (std::vector<std::string>{"Snapshot", "Snapshot", "Text3"}));
    EXPECT_EQ(settings.read("Snapshot"), "");
}

// Every stored field comes back. Check2 "0" and Text3 "" equal a fresh field's values, so those
// two keys are not written again.
TEST_F(StartupTest, RestoredStartPutsEveryStoredValueBack) {
    dir.write("x/o.cjs", "QWidget {}");
    dir.write("HAND-M.CUR", "cursor");
    settings.write("Snapshot", "kept");
    settings.write("Text1", "<a>");
    settings.write("Text2", "</a>");
    settings.write("Text5", "-");
    settings.write("Check10", "1");
    settings.write("Check2", "0");
    settings.write("Text3", "");  // stored empty stays empty
    settings.writes.clear();

    FakeForm form(settings);
    EXPECT_EQ(load(form), 0);
    EXPECT_EQ(form.text(Field::StartMarker), "<a>");
    EXPECT_EQ(form.text(Field::EndMarker), "</a>");
    EXPECT_EQ(form.text(Field::Replacement), "-");
    EXPECT_EQ(form.checkState(Field::RemoveMarkers), 1);
    EXPECT_EQ(form.checkState(Field::LineBreak), 0);
    EXPECT_EQ(form.text(Field::ResultsFolder), "");
    EXPECT_EQ(settings.read("Snapshot"), "kept");
    // Only the restores that changed a field wrote, and they wrote the value back.
    EXPECT_EQ(writtenKeys(), (std::vector<std::string>{"Text1", "Text2", "Text5", "Check10"}));
    // The skin and the pointer are taken from files found in the application folder.
    EXPECT_EQ(form.skin, dir.at("x/o.cjs"));
    EXPECT_EQ(form.cursor, dir.at("HAND-M.CUR"));
}

// Check10 "yes" fails its step (134) and leaves that check at 0, and the failing desktop lookup
// fails step 138. Both failures are reported, and start-up returns 2.
TEST_F(StartupTest, BadStoredValuesAreReportedAtTheirStepsAndStartUpGoesOn) {
    settings.write("Snapshot", "kept");
    settings.write("Check10", "yes");
    settings.write("Check2", "1");
    settings.write("Text3", "/stored/");
    desktopFails = true;
    FakeForm form(settings);
    EXPECT_EQ(load(form), 2);
    ASSERT_EQ(dialogs.reports.size(), 2u);
    EXPECT_EQ(dialogs.reports[0].step, 134);
    EXPECT_EQ(dialogs.reports[0].location, location::kStartUp);
    EXPECT_EQ(dialogs.reports[1].step, 138);
    EXPECT_EQ(form.checkState(Field::RemoveMarkers), 0);
    EXPECT_EQ(form.checkState(Field::LineBreak), 1);  // the step after the failure ran
    // An unknown desktop fails its step even with a stored folder.
    EXPECT_EQ(form.text(Field::ResultsFolder), "");
}

TEST_F(StartupTest, StoredTextLongerThanAFieldHoldsIsCutAndReported) {
    settings.write("Snapshot", "kept");
    // 65536 bytes plus "tail" makes 65540, the length the report must name; the field keeps only
    // the first 65536 bytes.
    const std::string chunk(65536, 'x');
    struct Case {
        const char* key;
        Field field;
        int step;
    };
    const Case cases[] = {{"Text1", Field::StartMarker, 128},
                          {"Text2", Field::EndMarker, 130},
                          {"Text5", Field::Replacement, 132},
                          {"Text3", Field::ResultsFolder, 138}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        settings.write(c.key, chunk + "tail");
        dialogs.reports.clear();
        FakeForm form(settings);
        EXPECT_EQ(load(form), 1);
        ASSERT_EQ(dialogs.reports.size(), 1u);
        EXPECT_EQ(dialogs.reports[0].step, c.step);
        EXPECT_EQ(dialogs.reports[0].location, location::kStartUp);
        EXPECT_NE(dialogs.reports[0].description.find("65540"), std::string::npos)
            << dialogs.reports[0].description;
        EXPECT_EQ(form.text(c.field), chunk);
        // The field's change handler stored what the field holds.
        EXPECT_EQ(settings.read(c.key), chunk);
        // A value that fits exactly passes without a word.
        dialogs.reports.clear();
        // The stored value, now exactly 65536 bytes long, loads again without a report.
        FakeForm again(settings);
        EXPECT_EQ(load(again), 0);
        EXPECT_EQ(again.text(c.field), chunk);
    }
}

TEST(FitField, KeepsAtMostOneChunkAndNoHalfCharacter) {
    // 65534 bytes leave room for exactly two more before the 65536-byte limit, so each case places
    // a character that ends at, crosses or passes that limit.
    const std::string x(65534, 'x');
    const std::string e = "\xc3\xa9";         // two bytes
    const std::string euro = "\xe2\x82\xac";  // three bytes
    struct Case {
        const char* name;
        std::string text, fitted;
    };
    // Cutting never splits a UTF-8 sequence. Two-byte é after x ends exactly at byte 65536 and
    // stays. After x plus "y" it would end at byte 65537, so it is dropped whole, as is a
    // three-byte character that starts at byte 65534.
    const Case cases[] = {
        {"short", "abc", "abc"},
        {"empty", "", ""},
        {"exactly one chunk", x + "yy", x + "yy"},
        {"one byte over", x + "yyz", x + "yy"},
        {"character ends at the limit", x + e + "z", x + e},
        {"two-byte character across the limit", x + "y" + e, x + "y"},
        {"three-byte character across the limit", x + euro, x},
        {"three-byte character one byte over", x + "y" + euro, x + "y"},
    };
    for (const auto& c : cases) {
        const std::string fitted = FitField(c.text);
        EXPECT_EQ(fitted.size(), c.fitted.size()) << c.name;
        EXPECT_EQ(fitted, c.fitted) << c.name;
    }
}

// The desktop folder of the user, or the home folder where there is none.
class DesktopFolderTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string savedHome, savedConfig;
    bool hadHome = false, hadConfig = false;

    // Saves HOME and XDG_CONFIG_HOME and points both into the temporary folder. TearDown restores
    // or unsets them, so later tests see the real environment.
    void SetUp() override {
        if (const char* h = std::getenv("HOME"); h) {
            hadHome = true;
            savedHome = h;
        }
        if (const char* c = std::getenv("XDG_CONFIG_HOME"); c) {
            hadConfig = true;
            savedConfig = c;
        }
        std::filesystem::create_directories(dir.at("home/.config"));
        setenv("HOME", dir.at("home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", dir.at("home/.config").c_str(), 1);
    }
    void TearDown() override {
        hadHome ? (void)setenv("HOME", savedHome.c_str(), 1) : (void)unsetenv("HOME");
        hadConfig ? (void)setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1)
                  : (void)unsetenv("XDG_CONFIG_HOME");
    }
};

// In each case the result ends with a slash. A folder named in user-dirs.dirs counts only once it
// exists; until then the home folder is used.
TEST_F(DesktopFolderTest, IsTheXdgDesktopWhenItExistsElseHome) {
    const std::string home = dir.at("home");
    // No desktop folder at all (a server, a minimal desktop).
    EXPECT_EQ(DesktopFolderPath(), home + "/");
    std::filesystem::create_directories(dir.at("home/Desktop"));
    EXPECT_EQ(DesktopFolderPath(), home + "/Desktop/");
    // A desktop of another name, as user-dirs.dirs says; missing, then made.
    dir.write("home/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Skrivbord\"\n");
    EXPECT_EQ(DesktopFolderPath(), home + "/");
    std::filesystem::create_directories(dir.at("home/Skrivbord"));
    EXPECT_EQ(DesktopFolderPath(), home + "/Skrivbord/");
}

// Surrounding spaces are allowed. Any text other than 0, 1 or 2 throws Failure.
TEST(CheckState, OnlyTheThreeStatesOfACheckBox) {
    EXPECT_EQ(ParseCheckState("0"), 0);
    EXPECT_EQ(ParseCheckState(" 1 "), 1);
    EXPECT_EQ(ParseCheckState("2"), 2) << "the indeterminate state";
    for (const char* bad : {"", "yes", "1.5", "1x", "7", "-1"}) {
        EXPECT_THROW(ParseCheckState(bad), Failure) << bad;
    }
}

// The recent marker sets as the store keeps them: every byte of a marker
// comes back, the store holds plain ASCII, a set used again moves to the
// front, at most 20 are kept, and a removed set closes the gap.
TEST(RecentMarkerSets, AreKeptMostRecentFirstAndComeBackByteForByte) {
    // All 256 byte values, including NUL, serve as a start marker.
    std::string every;
    for (int c = 0; c < 256; ++c)
        every.push_back(static_cast<char>(c));
    const MarkerSet odd{every, "-%", "a b\r\n", 1, 2};
    const std::string stored = EncodeMarkerSet(odd);
    // Every stored character must be printable ASCII other than space and the characters ; , = "
    // and \.
    for (const char c : stored)
        EXPECT_TRUE(c > ' ' && c < 127 && c != ';' && c != ',' && c != '=' && c != '"' && c != '\\')
            << static_cast<int>(c);
    EXPECT_EQ(DecodeMarkerSet(stored), odd);
    // The empty replacement leaves two dashes side by side, and the options 0 and 1 end the text
    // as "01".
    EXPECT_EQ(EncodeMarkerSet(MarkerSet{"<x>", "</x>", "", 0, 1}), "%3Cx%3E-%3C%2Fx%3E--01");
    // The bad texts are: one part, three parts, a single option digit, an option of 3, a truncated
    // escape, an unescaped space, and five parts.
    for (const char* bad :
         {"", "a-b-c", "a-b-c-0", "a-b-c-03", "%4-b-c-00", "a b-b-c-00", "a-b-c-d-00"})
        EXPECT_FALSE(DecodeMarkerSet(bad)) << bad;

    MemorySettings store;
    const auto set = [](int i) { return MarkerSet{"s" + std::to_string(i), "e", "", 0, 0}; };
    for (int i = 1; i <= 3; ++i)
        RememberMarkerSet(store, set(i));
    // Using set 1 again moves it to the front, giving 1, 3, 2, and Recent1 holds its stored text.
    RememberMarkerSet(store, set(1));
    EXPECT_EQ(ReadRecentSets(store), (std::vector<MarkerSet>{set(1), set(3), set(2)}));
    EXPECT_EQ(store.read("Recent1"), "s1-e--00");
    // After 25 sets in all, only the last 20 are kept, 25 down to 6, and Recent21 is never
    // written.
    for (int i = 4; i <= 25; ++i)
        RememberMarkerSet(store, set(i));
    std::vector<MarkerSet> last20;
    for (int i = 25; i >= 6; --i)
        last20.push_back(set(i));
    EXPECT_EQ(ReadRecentSets(store), last20);
    EXPECT_FALSE(store.read("Recent21"));

    // Forgetting index 1 moves every later set up one key. The key after the new last set is
    // emptied, so reading stops there.
    ForgetMarkerSet(store, 1);  // set 24
    last20.erase(last20.begin() + 1);
    EXPECT_EQ(ReadRecentSets(store), last20);
    ForgetMarkerSet(store, 99);  // none such: nothing changes
    EXPECT_EQ(ReadRecentSets(store), last20);
    // The fields' own keys are not touched.
    for (const char* field : {"Text1", "Text2", "Text5", "Check10", "Check2"})
        EXPECT_FALSE(store.read(field)) << field;
}

#ifndef _WIN32
// The command line reads the recent sets from the settings file as the
// window's store writes it, every byte of a marker included, beside the
// fields' own keys.
TEST(RecentMarkerSets, TheCommandLineReadsWhatTheWindowsStoreWrote) {
    TempDir dir;
    std::string every;
    for (int c = 1; c < 256; ++c)
        every.push_back(static_cast<char>(c));
    // The texts include characters an ini file could treat specially: brackets, spaces, ';', ','
    // and '='.
    const std::vector<MarkerSet> sets{{every, "]]", " a ; b, c = d ", 1, 0}, {"p", "n", "", 0, 1}};
    {
        QtSettingsStore store(QString::fromStdString(dir.at("config/Quillmere/Cleftwise.ini")));
        store.write("Text1", every);
        // The sets are remembered in reverse, so the first set ends up first.
        for (auto it = sets.rbegin(); it != sets.rend(); ++it)
            RememberMarkerSet(store, *it);
        // The store is flushed before it goes out of scope, so the reading side finds the values
        // in the file.
        store.flush();
    }
    // XDG_CONFIG_HOME is saved, pointed at the folder that holds the file, and restored before the
    // check, so a failing check still leaves the environment as it was.
    const char* was = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = was ? was : "";
    ::setenv("XDG_CONFIG_HOME", dir.at("config").c_str(), 1);
    const std::vector<MarkerSet> read = ReadRecentSets(*WindowSettingsForReading());
    if (was)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(read, sets);
}
#endif

}  // namespace
}  // namespace cleftwise
