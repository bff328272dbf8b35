#include "engine/rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

namespace kelvane {
namespace {

TEST(NormalizeRule, Table) {
    const struct {
        std::string in, out;
    } cases[] = {
        {" c:/Temp Files ", "C:/TEMPFILES"},
        {"   ", ""},
        {"", ""},
        {"Program Files", "PROGRAMFILES"},
        {"a\\b\\c", "A/B/C"},        // Windows separators become
                                     // ours
        {"tab\there", "TAB\tHERE"},  // only 0x20 is a blank
        {"全角\u3000空白", "全角\u3000空白"},
        {"ü.bak", "ü.BAK"},  // bytes of 0x80 and above are
                             // never letters
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        EXPECT_EQ(NormalizeRule(text), c.out) << c.in;
        EXPECT_EQ(text, c.out);
    }
}

TEST(CompareRules, Table) {
    const struct {
        std::string a, b;
        int result;
    } cases[] = {
        {"A.B", "AB", 0}, {"A~", "A", 0},   {"AB", "A", 1},
        {"A1", "AB", -1}, {"A/B", "AB", 0}, {"A", "あ", -1},  // multi-byte after ASCII
        {"A B", "AZ", 1},                                     // a blank sorts as 0xFF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompareRules(c.a, c.b), c.result) << c.a << " vs " << c.b;
        EXPECT_EQ(CompareRules(c.a, c.b, true), 0) << "while loading";
    }
}

TEST(SortRuleList, SortsAndLeavesOrderWhileLoading) {
    RuleList rules{"B", "A.X", "C", "AX", "A"};
    RuleList loading = rules;
    SortRuleList(loading, true);
    EXPECT_EQ(loading, rules);
    SortRuleList(rules);
    EXPECT_EQ(rules, (RuleList{"A", "A.X", "AX", "B", "C"}));
}

// Random lists against a stable sort by CompareRules: keys that differ past their eighth byte,
// keys equal but for the bytes left out, blanks and bytes above 0x7F.
TEST(SortRuleList, OrdersAsAStableSortByCompareRules) {
    std::mt19937 random(7);
    const std::string alphabet = "AB./~ \xFF\x80";
    for (int round = 0; round < 200; ++round) {
        RuleList rules(random() % 40);
        for (auto& rule : rules) {
            const std::size_t size = random() % 13;
            for (std::size_t i = 0; i < size; ++i) {
                rule.push_back(alphabet[random() % alphabet.size()]);
            }
        }
        RuleList expected = rules;
        std::stable_sort(
            expected.begin(), expected.end(),
            [](const std::string& a, const std::string& b) { return CompareRules(a, b) < 0; });
        SortRuleList(rules);
        ASSERT_EQ(rules, expected) << "round " << round;
    }
}

TEST(TidyRuleList, Table) {
    const struct {
        RuleList in, out;
    } cases[] = {
        {{"", "A", "A", "B", ""}, {"A", "B"}},
        {{"A", "a", "A"}, {"A", "a", "A"}},  // letter case counts; only neighbours go
        {{"", "", ""}, {}},
        {{"A", "B", "A"}, {"A", "B", "A"}},
        {{"X", "X", "X", "Y", "Y"}, {"X", "Y"}},
    };
    for (auto c : cases) {
        TidyRuleList(c.in);
        EXPECT_EQ(c.in, c.out);
    }
}

// The search matches a folder's part of its entries' paths once per folder: the result must be
// that of matching each whole path, whether a rule lies in the folder's part, in the name, or
// across the '/' between them, and for every entry matched with the same FolderMatch.
TEST(MatchRules, FolderByFolderAgreesWithWholePaths) {
    std::mt19937 random(11);
    const std::string bytes = "abAB/._x\xe3\x81\x82";
    auto text = [&](std::size_t most) {
        std::string out;
        for (std::size_t n = random() % (most + 1); n > 0; --n) {
            out.push_back(bytes[random() % bytes.size()]);
        }
        return out;
    };
    auto rules = [&] {
        RuleList list;
        for (int n = static_cast<int>(random() % 3); n > 0; --n) {
            list.push_back(NormalizedRule(text(3)));  // now and then empty: occurs everywhere
        }
        return list;
    };
    for (int round = 0; round < 2000; ++round) {
        const RuleList nodel = rules();
        const RuleList xdel = rules();
        const RuleMatcher matcher(nodel, xdel);
        // The same matcher counting its reach decides alike, and counts each entry once, to
        // one rule of the list its answer names, which occurs in the entry's path.
        RuleMatcher counting(nodel, xdel);
        auto reach = std::make_shared<RuleReach>(nodel, xdel, "/");
        counting.CountInto(reach);
        const std::string folder = text(8) + "/";
        FolderMatch match = matcher.MatchFolder(folder);
        FolderMatch countingMatch = counting.MatchFolder(folder);
        for (int entry = 0; entry < 4; ++entry) {
            const std::string name = text(5);
            const RuleMatch expected = matcher.MatchRules(folder + name);
            ASSERT_EQ(matcher.MatchRules(match, name), expected) << folder << name;
            std::vector<std::uint64_t> before[2];
            for (std::size_t i = 0; i < nodel.size(); ++i) {
                before[0].push_back(reach->Count(RuleReach::Kind::Nodel, i));
            }
            for (std::size_t i = 0; i < xdel.size(); ++i) {
                before[1].push_back(reach->Count(RuleReach::Kind::Xdel, i));
            }
            ASSERT_EQ(counting.MatchRules(countingMatch, name), expected) << folder << name;
            int counted = 0;
            for (int side = 0; side < 2; ++side) {
                const auto kind = side == 0 ? RuleReach::Kind::Nodel : RuleReach::Kind::Xdel;
                const RuleList& list = side == 0 ? nodel : xdel;
                for (std::size_t i = 0; i < list.size(); ++i) {
                    if (reach->Count(kind, i) != before[side][i]) {
                        ++counted;
                        ASSERT_EQ(side == 0 ? RuleMatch::Nodel : RuleMatch::Xdel, expected);
                        ASSERT_NE(RuleMatcher({list[i]}, {}).MatchRules(folder + name),
                                  RuleMatch::None);
                    }
                }
            }
            ASSERT_EQ(counted, expected == RuleMatch::None ? 0 : 1) << folder << name;
        }
        ASSERT_EQ(reach->Entries(), 4u);
    }
}

// The plain test of the rules, one rule after another: a rule is found in a text when it is a
// run of the text's bytes with a-z upper-cased.
std::string UpperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

std::size_t FirstFound(const RuleList& rules, const std::string& upper) {
    for (std::size_t i = 0; i < rules.size(); ++i) {
        if (upper.find(rules[i]) != std::string::npos) {
            return i;
        }
    }
    return RuleReach::NotFound;
}

// The matcher against the plain test on random rules and paths, with many rules that share
// beginnings and ends, multi-byte UTF-8 text and rules that begin or end inside a character:
// the answer for a whole path, for a folder and a name, and the one rule counted for an entry
// (a NODEL rule before any XDEL rule; the first in list order found in the folder's part when
// one is there, else the first in the whole path).
TEST(MatchRules, AgreesWithThePlainTest) {
    std::mt19937 random(29);
    const std::vector<std::string> pieces = {"a",
                                             "b",
                                             "c",
                                             "q",
                                             "A",
                                             "B",
                                             "X",
                                             "/",
                                             ".",
                                             "_",
                                             "-",
                                             "0",
                                             "\xe3\x81\x82" /* あ */,
                                             "\xe3\x82\xa2" /* ア */,
                                             "\xc3\xbc" /* ü */,
                                             "\xc3\x9c" /* Ü */,
                                             "\xe6\xbc\xa2" /* 漢 */};
    auto text = [&](std::size_t most) {
        std::string out;
        for (std::size_t n = random() % (most + 1); n > 0; --n) {
            out += pieces[random() % pieces.size()];
        }
        return out;
    };
    auto rule = [&] {
        std::string source = text(6);
        if (random() % 2 == 0 && !source.empty()) {
            // Any run of bytes of a text: may cut a character in two.
            const std::size_t from = random() % source.size();
            source = source.substr(from, 1 + random() % (source.size() - from));
        }
        return NormalizedRule(source);  // now and then empty: found everywhere
    };
    auto rules = [&] {
        RuleList list;
        const std::size_t most = random() % 8 == 0 ? 300 : 12;
        for (std::size_t n = random() % (most + 1); n > 0; --n) {
            list.push_back(rule());
        }
        return list;
    };
    for (int round = 0; round < 1500; ++round) {
        const RuleList nodel = rules();
        const RuleList xdel = rules();
        const RuleMatcher matcher(nodel, xdel);
        ASSERT_EQ(matcher.HasNodelRules(), !nodel.empty());
        // A folder read whole, and read on from its parent's match.
        const std::string parent = text(6) + "/";
        const std::string child = text(4);
        const std::string folder = parent + child + "/";
        FolderMatch match = matcher.MatchFolder(folder);
        FolderMatch below = matcher.MatchFolderBelow(matcher.MatchFolder(parent), child);
        for (int entry = 0; entry < 6; ++entry) {
            const std::string name = text(6);
            const std::string upperFolder = UpperAscii(folder);
            const std::string upperPath = UpperAscii(folder + name);
            const std::size_t nodelInFolder = FirstFound(nodel, upperFolder);
            const std::size_t nodelInPath = FirstFound(nodel, upperPath);
            const std::size_t xdelInFolder = FirstFound(xdel, upperFolder);
            const std::size_t xdelInPath = FirstFound(xdel, upperPath);
            RuleMatch expected = RuleMatch::None;
            RuleReach::Kind kind = RuleReach::Kind::Nodel;
            std::size_t counted = RuleReach::NotFound;
            if (nodelInPath != RuleReach::NotFound) {
                expected = RuleMatch::Nodel;
                counted = nodelInFolder != RuleReach::NotFound ? nodelInFolder : nodelInPath;
            } else if (xdelInPath != RuleReach::NotFound) {
                expected = RuleMatch::Xdel;
                kind = RuleReach::Kind::Xdel;
                counted = xdelInFolder != RuleReach::NotFound ? xdelInFolder : xdelInPath;
            }
            const std::string path = folder + name;
            ASSERT_EQ(matcher.MatchRules(path), expected) << path;
            ASSERT_EQ(matcher.MatchRules(match, name), expected) << path;
            ASSERT_EQ(matcher.MatchRules(below, name), expected) << path;

            // A copy shares the rules and counts into its own reach.
            RuleMatcher counting = matcher;
            auto reach = std::make_shared<RuleReach>(nodel, xdel, "/");
            counting.CountInto(reach);
            FolderMatch countingMatch =
                entry % 2 == 0 ? counting.MatchFolder(folder)
                               : counting.MatchFolderBelow(counting.MatchFolder(parent), child);
            ASSERT_EQ(counting.MatchRules(countingMatch, name), expected) << path;
            ASSERT_EQ(reach->Entries(), 1u);
            for (int side = 0; side < 2; ++side) {
                const auto k = side == 0 ? RuleReach::Kind::Nodel : RuleReach::Kind::Xdel;
                const RuleList& list = side == 0 ? nodel : xdel;
                for (std::size_t i = 0; i < list.size(); ++i) {
                    ASSERT_EQ(reach->Count(k, i), k == kind && i == counted ? 1u : 0u)
                        << path << " side " << side << " rule " << i << " " << list[i];
                }
            }
        }
    }
}

// Whether a rule occurs in the root's own path (with its trailing '/'), and when a rule
// sweeps: at the root, or deciding more than half of the entries.
TEST(RuleReach, RootAndHalf) {
    RuleReach reach({"/HOME/", "TMP"}, {"/", ".BAK"}, "/home/u/tmp");
    using Kind = RuleReach::Kind;
    EXPECT_TRUE(reach.MatchesRoot(Kind::Nodel, 0));
    EXPECT_TRUE(reach.MatchesRoot(Kind::Nodel, 1));
    EXPECT_TRUE(reach.MatchesRoot(Kind::Xdel, 0));
    EXPECT_FALSE(reach.MatchesRoot(Kind::Xdel, 1));
    EXPECT_EQ(reach.Find(Kind::Xdel, ".BAK"), 1u);
    EXPECT_EQ(reach.Find(Kind::Xdel, ".TMP"), RuleReach::NotFound);
    for (int i = 0; i < 4; ++i) {
        reach.CountEntry();
    }
    reach.CountRule(Kind::Xdel, 1);
    reach.CountRule(Kind::Xdel, 1);
    EXPECT_FALSE(reach.Sweeping(Kind::Xdel, 1));  // two of four: not more than half
    reach.CountRule(Kind::Xdel, 1);
    EXPECT_TRUE(reach.Sweeping(Kind::Xdel, 1));
    EXPECT_EQ(reach.Count(Kind::Xdel, 1), 3u);
}

TEST(MatchRules, Table) {
    const struct {
        RuleList nodel, xdel;
        std::string path;
        RuleMatch result;
    } cases[] = {
        {{}, {"/TEMP"}, "/srv/temp", RuleMatch::Xdel},
        {{}, {"/TEMP"}, "/srv/Templates/a.txt", RuleMatch::Xdel},
        {{}, {"/TEMP"}, "/x/temp.doc", RuleMatch::Xdel},
        {{}, {"/TEMP"}, "/x/tmp", RuleMatch::None},
        {{"KEEP"}, {".BAK"}, "/w/keep/old.bak", RuleMatch::Nodel},      // NODEL wins
        {{"PROGRAMFILES"}, {}, "/w/Program Files/x", RuleMatch::None},  // blanks stay in paths
        {{"C"}, {}, "/w/abc", RuleMatch::Nodel},
        {{"ÄB"}, {}, "/w/äb", RuleMatch::None},  // only ASCII letters fold
        {{}, {}, "/anything", RuleMatch::None},
    };
    for (const auto& c : cases) {
        RuleMatcher matcher(c.nodel, c.xdel);
        EXPECT_EQ(matcher.MatchRules(c.path), c.result) << c.path;
    }
}

}  // namespace
}  // namespace kelvane
