#include "engine/rows.h"

#include <gtest/gtest.h>

#include <random>

namespace kelvane {
namespace {

DeleteCandidate Row(bool checked, std::string name, std::string folder,
                    DeleteReason reason = DeleteReason::ZeroSizeFile) {
    return DeleteCandidate{checked, std::move(name), std::move(folder), reason};
}

std::vector<std::string> Names(const ResultList& list) {
    std::vector<std::string> names;
    for (const auto& row : list.Rows()) {
        names.push_back(row.name.empty() ? row.folder : row.name);
    }
    return names;
}

TEST(CandidatePath, FileAndDirectoryRows) {
    std::string path;
    EXPECT_EQ(CandidatePath(Row(true, "", "/data/old/"), path), CandidateKind::Directory);
    EXPECT_EQ(path, "/data/old");
    EXPECT_EQ(CandidatePath(Row(true, "x.log", "/data/"), path), CandidateKind::File);
    EXPECT_EQ(path, "/data/x.log");
}

TEST(SortKey, JoinsFieldsInTheColumnsOrder) {
    const auto file = Row(true, "a", "/d/", DeleteReason::LoneFile);
    EXPECT_EQ(SortKey(file, NameColumn),
              "a\xff/d/\x92\x50\x93\xc6\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b");
    const auto dir = Row(false, "", "/d/", DeleteReason::EmptyDirectory);
    EXPECT_EQ(SortKey(dir, FolderColumn).substr(0, 5), "/d/ \xff");
}

TEST(DelListCompare, AgreesWithTheJoinedKeys) {
    // Rows whose fields are prefixes of each other, where a field border meets a byte of the
    // other key.
    std::mt19937 random(7);
    const std::vector<std::string> names{"", "a", "ab", "abc", "abcd", "b", "あ"};
    const std::vector<std::string> folders{"/d/", "/d/sub/", "/d/a/", "/e/", "/d/\xff/"};
    std::vector<DeleteCandidate> rows;
    for (int i = 0; i < 300; ++i) {
        rows.push_back(Row(random() % 2, names[random() % names.size()],
                           folders[random() % folders.size()],
                           static_cast<DeleteReason>(1 + random() % 4)));
    }
    for (int column = 0; column < 3; ++column) {
        for (int direction : {1, -1}) {
            for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
                const auto& a = rows[i];
                const auto& b = rows[i + 1];
                const int keys = SortKey(a, column).compare(SortKey(b, column));
                // std::string::compare uses char_traits<char>, which compares as unsigned.
                const int expected = (keys < 0 ? -1 : keys > 0 ? 1 : 0) * direction;
                EXPECT_EQ(DelListCompare(a, b, column, direction), expected);
            }
        }
    }
}

TEST(ResultList, OrderCases) {
    ResultList list;
    list.Append({Row(true, "abc", "/d/"), Row(false, "abc", "/d/"), Row(true, "abcd", "/d/"),
                 Row(true, "", "/d/", DeleteReason::EmptyDirectory), Row(true, "B", "/d/")});
    list.SetSortState(NameColumn, 1);
    list.Sort();
    // Upper case before lower case; an unticked "abc" before "abcd", a ticked one after it;
    // directory rows (name 0xFF) last.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"B", "abc", "abcd", "abc", "/d/"}));
    EXPECT_FALSE(list[1].checked);

    ResultList folders;
    folders.Append(
        {Row(true, "x", "/data/"), Row(false, "y", "/data/"), Row(true, "z", "/data/sub/")});
    folders.Sort();  // by folder, ascending, as a new window starts
    EXPECT_EQ(Names(folders), (std::vector<std::string>{"y", "z", "x"}));
}

// The list's sort (keys laid out once, sorted eight bytes at a time) against the plain stable
// sort by DelListCompare, on random rows with long shared prefixes, fields that are prefixes of
// each other, repeats and bytes above 0x7F.
TEST(ResultList, SortMatchesTheStableSortByDelListCompare) {
    std::mt19937 random(11);
    const std::vector<std::string> names{
        "",         "a", "ab",    "abcdefgh", "abcdefghi", "abcdefgh0", "ファイル.txt",
        "ファイル", "B", "\x80x", "z"};
    const std::vector<std::string> folders{"/d/",
                                           "/d/sub/",
                                           "/home/user/documents/",
                                           "/home/user/d/",
                                           "/home/user/documents/old/",
                                           "/home/user/documents/old/x/",
                                           "/写真/",
                                           "/写真/2023/",
                                           "/d/\xff/"};
    for (int size : {0, 1, 2, 17, 3000}) {
        std::vector<DeleteCandidate> rows;
        for (int i = 0; i < size; ++i) {
            rows.push_back(Row(random() % 3 != 0, names[random() % names.size()],
                               folders[random() % folders.size()],
                               static_cast<DeleteReason>(1 + random() % 4)));
        }
        for (int column = 0; column < 3; ++column) {
            for (int direction : {1, -1}) {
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
                    << "size " << size << " column " << column << " direction " << direction;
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
    list.SetSortState(ReasonColumn, 1);
    list.Sort();
    EXPECT_EQ(Names(list), (std::vector<std::string>{"5", "4", "3", "2", "1"}));
}

TEST(ResultList, ColumnClickCycle) {
    ResultList list;
    list.Append({Row(true, "b", "/1/"), Row(true, "a", "/2/"), Row(true, "c", "/0/")});
    list.ColumnClick(NameColumn);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "b", "c"}));
    list.ColumnClick(NameColumn);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"c", "b", "a"}));
    list.ColumnClick(NameColumn);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "b", "c"}));
    list.ColumnClick(NameColumn);    // descending
    list.ColumnClick(FolderColumn);  // another column: always ascending
    EXPECT_EQ(list.SortDirection(), 1);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"c", "b", "a"}));
}

TEST(ResultList, RemoveIndexes) {
    ResultList list;
    for (char c = 'a'; c <= 'g'; ++c) {
        list.Append({Row(true, std::string(1, c), "/")});
    }
    list.RemoveIndexes({0, 2, 3, 6});
    EXPECT_EQ(Names(list), (std::vector<std::string>{"b", "e", "f"}));
}

}  // namespace
}  // namespace kelvane
