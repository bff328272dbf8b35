#include "engine/result_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace kelvane {
namespace {

constexpr ListColumn kColumns[] = {ListColumn::Name, ListColumn::Folder, ListColumn::Reason,
                                   ListColumn::Size, ListColumn::Modified};
constexpr SortOrder kOrders[] = {SortOrder::Ascending, SortOrder::Descending};

DeleteCandidate Row(bool checked, std::string name, std::string folder,
                    DeleteReason reason = DeleteReason::ZeroSizeFile, std::uint64_t bytes = 0,
                    std::int64_t modified = 0) {
    RowFacts facts;
    facts.bytes = bytes;
    facts.modified = modified;
    return DeleteCandidate{checked, std::move(name), std::move(folder), reason, {}, facts};
}

// Sizes and times around the borders of the varint bytes and of the key's big-endian bytes,
// times before 1970 included.
constexpr std::uint64_t kSizes[] = {0, 1, 127, 128, 255, 256, 65535, 1u << 20, UINT64_MAX};
constexpr std::int64_t kTimes[] = {0,   -1,         1,           -64,       64,       255,
                                   256, 1700000000, -1700000000, INT64_MAX, INT64_MIN};

std::vector<std::string> Names(const ResultList& list) {
    std::vector<std::string> names;
    for (const auto& row : list.Rows()) {
        names.emplace_back(row.Name().empty() ? row.Folder() : row.Name());
    }
    return names;
}

TEST(CandidatePath, FileAndDirectoryRows) {
    std::string path;
    EXPECT_EQ(CandidatePath(Row(true, "", "/data/old/"), path), PathIs::Directory);
    EXPECT_EQ(path, "/data/old");
    EXPECT_EQ(CandidatePath(Row(true, "x.log", "/data/"), path), PathIs::File);
    EXPECT_EQ(path, "/data/x.log");
}

TEST(SortKey, JoinsFieldsInTheColumnsOrder) {
    const auto file = Row(true, "a", "/d/", DeleteReason::LoneFile);
    EXPECT_EQ(SortKey(file, ListColumn::Name),
              "a\xff/d/\x92\x50\x93\xc6\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b");
    const auto dir = Row(false, "", "/d/", DeleteReason::EmptyDirectory);
    EXPECT_EQ(SortKey(dir, ListColumn::Folder).substr(0, 5), "/d/ \xff");
    const auto sized = Row(true, "a", "/d/", DeleteReason::LoneFile, 258, -1);
    EXPECT_EQ(SortKey(sized, ListColumn::Size).substr(0, 14),
              std::string("\0\0\0\0\0\0\x01\x02/d/\xff"
                          "a",
                          13) +
                  "\x92");
    EXPECT_EQ(SortKey(sized, ListColumn::Modified).substr(0, 9),
              std::string("\x7f\xff\xff\xff\xff\xff\xff\xff/", 9));
}

// Every number of a record reads back as written, whatever the others hold.
TEST(DeleteCandidate, RecordKeepsItsNumbers) {
    for (std::uint64_t bytes : kSizes) {
        for (std::int64_t modified : kTimes) {
            RowFacts facts;
            facts.bytes = bytes;
            facts.modified = modified;
            facts.entries = bytes / 3 + 1;
            facts.keptBelow = "sub/keep.me";
            const DeleteCandidate file(true, "f", "/d/", DeleteReason::LoneFile, {}, facts);
            EXPECT_EQ(file.Bytes(), bytes);
            EXPECT_EQ(file.Modified(), modified);
            EXPECT_EQ(file.Entries(), 1u);
            EXPECT_EQ(file.KeptBelow(), "");
            const DeleteCandidate dir(true, "", "/d/x/", DeleteReason::ForcedTarget, {}, facts);
            EXPECT_EQ(dir.Bytes(), bytes);
            EXPECT_EQ(dir.Modified(), modified);
            EXPECT_EQ(dir.Entries(), bytes / 3 + 1);
            EXPECT_EQ(dir.KeptBelow(), "sub/keep.me");
        }
    }
}

// The size and time columns order by the numbers, then as the folder column does.
TEST(ResultList, SizeAndTimeSortByTheNumbers) {
    ResultList list;
    list.Append({Row(true, "b", "/d/", DeleteReason::LoneFile, 1536, -5),
                 Row(true, "a", "/d/", DeleteReason::LoneFile, 256, 1700000000),
                 Row(true, "c", "/d/", DeleteReason::LoneFile, 1u << 30, 0),
                 Row(true, "e", "/c/", DeleteReason::LoneFile, 256, 1700000000)});
    list.SetSortState(ListColumn::Size, SortOrder::Ascending);
    list.Sort();
    EXPECT_EQ(Names(list), (std::vector<std::string>{"e", "a", "b", "c"}));
    list.SetSortState(ListColumn::Modified, SortOrder::Descending);
    list.Sort();
    EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "e", "c", "b"}));
}

TEST(DelListCompare, AgreesWithTheJoinedKeys) {
    // Rows whose fields are prefixes of each other, where a field border meets a byte of the
    // other key.
    std::mt19937 random(7);
    const std::vector<std::string> names{"", "a", "ab", "abc", "abcd", "b", "あ"};
    const std::vector<std::string> folders{"/d/", "/d/sub/", "/d/a/", "/e/", "/d/\xff/"};
    std::vector<DeleteCandidate> rows;
    for (int i = 0; i < 300; ++i) {
        rows.push_back(
            Row(random() % 2, names[random() % names.size()], folders[random() % folders.size()],
                static_cast<DeleteReason>(1 + random() % 4), kSizes[random() % std::size(kSizes)],
                kTimes[random() % std::size(kTimes)]));
    }
    for (ListColumn column : kColumns) {
        for (SortOrder direction : kOrders) {
            const int sign = direction == SortOrder::Ascending ? 1 : -1;
            for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
                const auto& a = rows[i];
                const auto& b = rows[i + 1];
                const int keys = SortKey(a, column).compare(SortKey(b, column));
                // std::string::compare uses char_traits<char>, which compares as unsigned.
                const int expected = (keys < 0 ? -1 : keys > 0 ? 1 : 0) * sign;
                EXPECT_EQ(DelListCompare(a, b, column, direction), expected);
            }
        }
    }
}

TEST(ResultList, OrderCases) {
    ResultList list;
    list.Append({Row(true, "abc", "/d/"), Row(false, "abc", "/d/"), Row(true, "abcd", "/d/"),
                 Row(true, "", "/d/", DeleteReason::EmptyDirectory), Row(true, "B", "/d/")});
    list.SetSortState(ListColumn::Name, SortOrder::Ascending);
    list.Sort();
    // Upper case before lower case; an unticked "abc" before "abcd", a ticked one after it;
    // directory rows (name 0xFF) last.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"B", "abc", "abcd", "abc", "/d/"}));
    EXPECT_FALSE(list[1].Checked());

    ResultList folders;
    folders.Append(
        {Row(true, "x", "/data/"), Row(false, "y", "/data/"), Row(true, "z", "/data/sub/")});
    folders.Sort();  // by folder, ascending, as a new window starts
    EXPECT_EQ(Names(folders), (std::vector<std::string>{"y", "z", "x"}));
}

// The list's sort (keys laid out once, sorted eight bytes at a time) against the plain stable
// sort by DelListCompare, on random rows with long shared prefixes, fields that are prefixes of
// each other, repeats and bytes above 0x7F, and ties between rows that differ (an empty name
// and the name 0xFF make equal keys, and so do the reason codes beyond the four).
TEST(ResultList, SortMatchesTheStableSortByDelListCompare) {
    std::mt19937 random(11);
    const std::vector<std::string> names{
        "",         "a", "ab",    "abcdefgh", "abcdefghi", "abcdefgh0", "ファイル.txt",
        "ファイル", "B", "\x80x", "z",        "\xff",      "a b"};
    const std::vector<std::string> folders{"/d/",
                                           "/d/sub/",
                                           "/home/user/documents/",
                                           "/home/user/d/",
                                           "/home/user/documents/old/",
                                           "/home/user/documents/old/x/",
                                           "/写真/",
                                           "/写真/2023/",
                                           "/d/\xff/",
                                           "/d/ a/"};
    for (int size : {0, 1, 2, 17, 3000}) {
        std::vector<DeleteCandidate> rows;
        for (int i = 0; i < size; ++i) {
            rows.push_back(
                Row(random() % 3 != 0, names[random() % names.size()],
                    folders[random() % folders.size()], static_cast<DeleteReason>(1 + random() % 5),
                    kSizes[random() % std::size(kSizes)], kTimes[random() % std::size(kTimes)]));
        }
        for (ListColumn column : kColumns) {
            for (SortOrder direction : kOrders) {
                std::vector<DeleteCandidate> expected = rows;
                std::stable_sort(expected.begin(), expected.end(),
                                 [&](const DeleteCandidate& a, const DeleteCandidate& b) {
                                     return DelListCompare(a, b, column, direction) < 0;
                                 });
                ResultList list;
                list.Append(rows);
                list.SetSortState(column, direction);
                list.Sort();
                EXPECT_EQ(list.Rows(), expected)
                    << "size " << size << " column " << ColumnPlace(column) << " direction "
                    << (direction == SortOrder::Ascending ? 1 : -1);
            }
        }
    }
}

TEST(ResultList, ReasonGroupsInTheirOldOrder) {
    ResultList list;
    list.Append({Row(true, "1", "/d/", DeleteReason::LoneFile),
                 Row(true, "2", "/d/", DeleteReason::EmptyDirectory),
                 Row(true, "3", "/d/", DeleteReason::ForcedTarget),
                 Row(true, "4", "/d/", DeleteReason::ZeroSizeFile),
                 Row(false, "5", "/e/", DeleteReason::ZeroSizeFile)});
    list.SetSortState(ListColumn::Reason, SortOrder::Ascending);
    list.Sort();
    EXPECT_EQ(Names(list), (std::vector<std::string>{"5", "4", "3", "2", "1"}));
}

TEST(ResultList, RemoveIndexes) {
    ResultList list;
    for (char c = 'a'; c <= 'g'; ++c) {
        list.Append({Row(true, std::string(1, c), "/")});
    }
    list.RemoveIndexes({0, 2, 3, 6});
    EXPECT_EQ(Names(list), (std::vector<std::string>{"b", "e", "f"}));
}

std::vector<std::string> Paths(const std::vector<DeleteCandidate>& rows) {
    std::vector<std::string> paths;
    for (const auto& row : rows) {
        paths.push_back(std::string(row.Folder()).append(row.Name()));
    }
    return paths;
}

// Removals leave tombstones in the list's storage, packed away as they are told; whatever mix
// of removals, reads, ticks, appends and sorts comes, the list reads as a plain vector would,
// and a view following the notifications sees the same rows.
TEST(ResultList, RemovalsReadLikeAPlainVector) {
    class Follower : public ResultListObserver {
      public:
        explicit Follower(ResultList& list) : list_(list) {}
        std::vector<DeleteCandidate> rows;
        void RowsAppended(std::size_t first) override {
            for (std::size_t i = first; i < list_.size(); ++i) {
                rows.push_back(list_[i]);
            }
        }
        void RowsRemoved(std::size_t first, std::span<const DeleteCandidate> removed) override {
            ASSERT_LE(first + removed.size(), rows.size());
            // The rows handed over are the very rows that stood there (a tick may differ: the
            // view is not told of ticks).
            for (std::size_t k = 0; k < removed.size(); ++k) {
                ASSERT_EQ(removed[k].Folder(), rows[first + k].Folder());
                ASSERT_EQ(removed[k].Name(), rows[first + k].Name());
            }
            rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(first),
                       rows.begin() + static_cast<std::ptrdiff_t>(first + removed.size()));
        }
        void Reordered() override {
            rows.clear();
            for (std::size_t i = 0; i < list_.size(); ++i) {
                rows.push_back(list_[i]);
            }
        }
        void Cleared() override { rows.clear(); }

      private:
        ResultList& list_;
    };

    std::mt19937 rng(11);
    auto pick = [&](std::size_t below) {
        return std::uniform_int_distribution<std::size_t>(0, below - 1)(rng);
    };
    int made = 0;
    auto fresh = [&] {
        const int n = made++;
        std::string name("n");
        std::string folder("/f");
        name.append(std::to_string(n));
        folder.append(std::to_string(n % 7)).append("/");
        return Row(n % 3 != 0, name, folder);
    };
    ResultList list;
    Follower view(list);
    list.SetObserver(&view);
    std::vector<DeleteCandidate> plain;
    for (int step = 0; step < 4000; ++step) {
        const std::size_t op = pick(20);
        if (op < 3 || plain.empty()) {
            std::vector<DeleteCandidate> more;
            for (std::size_t k = 0; k < 1 + pick(20); ++k) {
                more.push_back(fresh());
            }
            plain.insert(plain.end(), more.begin(), more.end());
            list.Append(std::move(more));
        } else if (op < 10) {
            const std::size_t at = pick(plain.size());
            plain.erase(plain.begin() + static_cast<std::ptrdiff_t>(at));
            list.Remove(at);
        } else if (op < 15) {
            std::vector<std::size_t> at;
            for (std::size_t i = 0; i < plain.size(); ++i) {
                if (pick(6) == 0) {
                    at.push_back(i);
                }
            }
            for (auto it = at.rbegin(); it != at.rend(); ++it) {
                plain.erase(plain.begin() + static_cast<std::ptrdiff_t>(*it));
            }
            list.RemoveIndexes(at);
        } else if (op < 17) {
            const std::size_t at = pick(plain.size());
            plain[at].SetChecked(!plain[at].Checked());
            list.SetChecked(at, plain[at].Checked());
        } else if (op < 18) {
            list.SetSortState(kColumns[pick(3)], kOrders[pick(2)]);
            list.Sort();
            plain = list.Rows();
        } else if (op < 19) {
            ASSERT_EQ(list.Rows(), plain) << "step " << step;
        }
        ASSERT_EQ(list.size(), plain.size()) << "step " << step;
        for (std::size_t i = 0; i < plain.size(); ++i) {
            ASSERT_EQ(list[i], plain[i]) << "step " << step << " row " << i;
        }
        // A tick does not notify the view; the rows it follows are the same.
        ASSERT_EQ(Paths(view.rows), Paths(plain)) << "step " << step;
    }
    list.Clear();
    EXPECT_EQ(list.size(), 0u);
    EXPECT_TRUE(view.rows.empty());
    list.SetObserver(nullptr);
}

// A view that keeps the removed rows until it compacts the list, as the window's model does:
// it holds what it was last told (each place a row name and whether the row is still in the
// list), takes the ranges out as they are told, and checks every place against the list
// before and after each range, as a list view reads its rows while they go.
class Lagging : public ResultListObserver {
  public:
    struct Place {
        std::string name;
        bool live = true;
    };
    explicit Lagging(ResultList& list) : list_(list) { list_.SetObserver(this); }
    ~Lagging() override { list_.SetObserver(nullptr); }

    std::vector<Place> places;
    std::vector<std::pair<std::size_t, std::size_t>> told;  // (first, count), in order told

    // The rows the list holds, as places (removed rows included) and live rows.
    void Expect(const std::vector<Place>& expected, const std::string& context) const {
        ASSERT_EQ(places.size(), expected.size()) << context;
        std::size_t live = 0;
        for (std::size_t p = 0; p < expected.size(); ++p) {
            ASSERT_EQ(Name(list_.AtPlace(p)), expected[p].name) << context << " place " << p;
            const std::optional<std::size_t> index = list_.LiveIndexAt(p);
            ASSERT_EQ(index.has_value(), expected[p].live) << context << " place " << p;
            if (expected[p].live) {
                ASSERT_EQ(*index, live) << context << " place " << p;
                ASSERT_EQ(Name(list_[live]), expected[p].name) << context << " place " << p;
                ++live;
            }
        }
        ASSERT_EQ(list_.size(), live) << context;
    }

  private:
    static std::string Name(const DeleteCandidate& row) { return std::string(row.Name()); }
    void RowsAppended(std::size_t first) override {
        for (std::size_t i = first; i < list_.size(); ++i) {
            places.push_back({Name(list_[i]), true});
        }
    }
    bool RowsTombstoned() override {
        // The rows removed are marked: the places that read as tombstones now.
        for (std::size_t p = 0; p < places.size(); ++p) {
            places[p].live = list_.LiveIndexAt(p).has_value();
        }
        return true;
    }
    void AboutToRemove(std::size_t first, std::size_t count) override {
        ASSERT_LE(first + count, places.size());
        for (std::size_t p = first; p < first + count; ++p) {
            ASSERT_FALSE(places[p].live) << "place " << p;
        }
        // The ranges come from the end: whatever lies behind this one is live.
        for (std::size_t p = first + count; p < places.size(); ++p) {
            ASSERT_TRUE(places[p].live) << "place " << p;
        }
        Expect(places, "before a range");
    }
    void RowsRemoved(std::size_t first, std::span<const DeleteCandidate> removed) override {
        for (std::size_t k = 0; k < removed.size(); ++k) {
            ASSERT_EQ(Name(removed[k]), places[first + k].name);
        }
        places.erase(places.begin() + static_cast<std::ptrdiff_t>(first),
                     places.begin() + static_cast<std::ptrdiff_t>(first + removed.size()));
        told.emplace_back(first, removed.size());
        Expect(places, "after a range");
    }
    void Cleared() override { places.clear(); }
    // While an insertion is told, only places are read: the list is being changed.
    void AboutToInsert(std::size_t first, std::size_t count) override {
        ASSERT_LE(first, places.size());
        ASSERT_GT(count, 0u);
        ExpectPlaces("before an insertion");
    }
    void RowsInserted(std::size_t first, std::size_t count) override {
        for (std::size_t k = 0; k < count; ++k) {
            places.insert(places.begin() + static_cast<std::ptrdiff_t>(first + k),
                          {Name(list_.AtPlace(first + k)), true});
        }
        inserted.emplace_back(first, count);
        ExpectPlaces("after an insertion");
    }
    void ExpectPlaces(const std::string& context) const {
        for (std::size_t p = 0; p < places.size(); ++p) {
            ASSERT_EQ(Name(list_.AtPlace(p)), places[p].name) << context << " place " << p;
        }
    }

  public:
    std::vector<std::pair<std::size_t, std::size_t>> inserted;  // (first, count), as told

  private:
    ResultList& list_;
};

std::vector<DeleteCandidate> Numbered(std::size_t from, std::size_t count) {
    std::vector<DeleteCandidate> rows;
    for (std::size_t i = from; i < from + count; ++i) {
        rows.push_back(Row(true, std::to_string(i), "/"));
    }
    return rows;
}

// The plain model of a lagging view: every place a row and a flag; a removal by live index
// flags the live row it names; compacting takes the flagged places out as ranges, the last
// first.
struct PlainPlaces {
    std::vector<Lagging::Place> places;

    void Remove(const std::vector<std::size_t>& liveIndexes) {
        std::vector<std::size_t> at;
        std::size_t live = 0;
        for (std::size_t p = 0; p < places.size(); ++p) {
            if (places[p].live) {
                if (std::find(liveIndexes.begin(), liveIndexes.end(), live) != liveIndexes.end()) {
                    at.push_back(p);
                }
                ++live;
            }
        }
        for (std::size_t p : at) {
            places[p].live = false;
        }
    }
    std::vector<std::pair<std::size_t, std::size_t>> Compact() {
        std::vector<std::pair<std::size_t, std::size_t>> ranges;
        for (std::size_t p = places.size(); p > 0; --p) {
            if (places[p - 1].live) {
                continue;
            }
            if (!ranges.empty() && ranges.back().first == p) {
                --ranges.back().first;
                ++ranges.back().second;
            } else {
                ranges.emplace_back(p - 1, 1);
            }
        }
        std::erase_if(places, [](const Lagging::Place& place) { return !place.live; });
        return ranges;
    }
};

// Removal patterns on a list whose view lags: the removed rows stay at their places (read as
// what they were, with no live index) until the view compacts the list, and then leave it in
// the ranges given, the last first, also when later removals join, split or come before earlier
// ones, and for rows the list appended after them.
TEST(ResultList, TombstonesLeaveInRangesWhenTheViewCompacts) {
    using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;
    struct Case {
        const char* name;
        std::size_t rows;
        std::vector<std::vector<std::size_t>> removals;  // live indexes, one RemoveIndexes each
        Ranges ranges;                                   // (first place, count), as told
    };
    const Case cases[] = {
        {"nothing removed", 4, {}, {}},
        {"one in the middle", 5, {{2}}, {{2, 1}}},
        {"the first and the last", 5, {{0, 4}}, {{4, 1}, {0, 1}}},
        {"every row", 4, {{0, 1, 2, 3}}, {{0, 4}}},
        {"every other row", 6, {{0, 2, 4}}, {{4, 1}, {2, 1}, {0, 1}}},
        {"the same index twice joins one range", 6, {{2}, {2}}, {{2, 2}}},
        {"working forward", 8, {{1}, {1}, {4}}, {{6, 1}, {1, 2}}},
        {"working backward", 8, {{5}, {1}, {0}}, {{5, 1}, {0, 2}}},
        {"around an earlier removal", 5, {{2}, {1, 2}}, {{1, 3}}},
        {"everything, one by one from the front", 4, {{0}, {0}, {0}, {0}}, {{0, 4}}},
    };
    for (const Case& c : cases) {
        ResultList list;
        Lagging view(list);
        PlainPlaces plain;
        list.Append(Numbered(0, c.rows));
        for (std::size_t i = 0; i < c.rows; ++i) {
            plain.places.push_back({std::to_string(i), true});
        }
        for (const auto& removal : c.removals) {
            list.RemoveIndexes(removal);
            plain.Remove(removal);
            view.Expect(plain.places, c.name);
        }
        list.Compact();
        EXPECT_EQ(view.told, c.ranges) << c.name;
        EXPECT_EQ(plain.Compact(), c.ranges) << c.name;
        view.Expect(plain.places, c.name);
    }
}

// Rows put back go where the list's sort order puts them (after rows with an equal key), told
// to the view one range of adjacent rows at a time, the last first; a list out of its order
// gets them at its end, in that order; removed rows still waiting for the view leave first.
TEST(ResultList, InsertPutsRowsWhereTheOrderPutsThem) {
    using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;
    struct Case {
        const char* name;
        SortOrder direction;
        std::vector<std::string> list;    // names, in the list's order
        std::vector<std::size_t> remove;  // live indexes removed before (tombstones)
        std::vector<std::string> insert;  // in any order
        std::vector<std::string> after;
        Ranges told;  // (first place, count) of each insertion, as told
    };
    const Case cases[] = {
        {"between, before and after",
         SortOrder::Ascending,
         {"b", "d", "f"},
         {},
         {"e", "a", "g", "c2", "c1"},
         {"a", "b", "c1", "c2", "d", "e", "f", "g"},
         {{3, 1}, {2, 1}, {1, 2}, {0, 1}}},
        {"an equal key goes after",
         SortOrder::Ascending,
         {"b", "d"},
         {},
         {"d"},
         {"b", "d", "d"},
         {{2, 1}}},
        {"descending",
         SortOrder::Descending,
         {"g", "e", "c"},
         {},
         {"a", "f"},
         {"g", "f", "e", "c", "a"},
         {{3, 1}, {1, 1}}},
        {"into an empty list", SortOrder::Ascending, {}, {}, {"b", "a"}, {"a", "b"}, {{0, 2}}},
        {"a list out of its order gets them at its end",
         SortOrder::Ascending,
         {"d", "b"},
         {},
         {"c", "a"},
         {"d", "b", "a", "c"},
         {{2, 2}}},
        {"after removals the view has not seen",
         SortOrder::Ascending,
         {"a", "b", "c", "d", "e"},
         {1, 3},
         {"b2", "f"},
         {"a", "b2", "c", "e", "f"},
         {{3, 1}, {1, 1}}},
    };
    for (const Case& c : cases) {
        ResultList list;
        list.SetSortState(ListColumn::Name, c.direction);
        Lagging view(list);
        std::vector<DeleteCandidate> rows;
        for (const auto& name : c.list) {
            rows.push_back(Row(true, name, "/"));
        }
        list.Append(std::move(rows));
        list.RemoveIndexes(c.remove);
        std::vector<DeleteCandidate> back;
        for (const auto& name : c.insert) {
            back.push_back(Row(name != "c1", name, "/"));
        }
        list.Insert(std::move(back));
        EXPECT_EQ(view.inserted, c.told) << c.name;
        EXPECT_EQ(Names(list), c.after) << c.name;
        std::vector<Lagging::Place> places;
        for (const auto& name : c.after) {
            places.push_back({name, true});
        }
        view.Expect(places, c.name);
    }
}

// The rows removed while a list keeps them are copied out as they were, tick and identity
// included; Insert puts them back as they were.
TEST(ResultList, KeptRemovedRowsGoBackAsTheyWere) {
    ResultList list;
    list.SetSortState(ListColumn::Name, SortOrder::Ascending);
    const EntryIdentity identity{7, 99, 0, EntryType::File, true};
    list.Append({Row(true, "a", "/"),
                 DeleteCandidate{false, "b", "/x/", DeleteReason::LoneFile, identity},
                 Row(true, "c", "/"), Row(true, "d", "/")});
    std::vector<DeleteCandidate> kept;
    list.KeepRemoved(&kept);
    list.RemoveIndexes({1, 2});
    list.KeepRemoved(nullptr);
    list.Remove(0);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"d"}));
    list.Insert(kept);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"b", "c", "d"}));
    EXPECT_FALSE(list[0].Checked());
    EXPECT_EQ(list[0].Reason(), DeleteReason::LoneFile);
    EXPECT_EQ(list[0].Folder(), "/x/");
    EXPECT_EQ(list[0].Identity(), identity);
}

// The same against the plain model at random, with appends between removals and lists from one
// row to a thousand; reading the rows whole compacts too.
TEST(ResultList, TombstonesMatchThePlainModel) {
    std::mt19937 random(3);
    for (std::size_t size : {1u, 2u, 7u, 64u, 1000u}) {
        ResultList list;
        Lagging view(list);
        PlainPlaces plain;
        std::size_t made = 0;
        const auto append = [&](std::size_t count) {
            list.Append(Numbered(made, count));
            for (std::size_t i = made; i < made + count; ++i) {
                plain.places.push_back({std::to_string(i), true});
            }
            made += count;
        };
        append(size);
        for (int round = 0; round < 60; ++round) {
            const unsigned what = random() % 10;
            if (what == 0) {
                append(1 + random() % (size / 4 + 1));
            } else if (what < 8 && list.size() > 0) {
                std::vector<std::size_t> indexes;
                for (std::size_t i = 0; i < list.size(); ++i) {
                    if (random() % (size < 8 ? 3 : size / 4) == 0) {
                        indexes.push_back(i);
                    }
                }
                list.RemoveIndexes(indexes);
                plain.Remove(indexes);
            } else {
                view.told.clear();
                if (what == 8) {
                    list.Compact();
                } else {
                    EXPECT_EQ(list.Rows().size(), list.size());
                }
                ASSERT_EQ(view.told, plain.Compact()) << "size " << size << " round " << round;
            }
            view.Expect(plain.places, "size " + std::to_string(size));
        }
    }
}

}  // namespace
}  // namespace kelvane
