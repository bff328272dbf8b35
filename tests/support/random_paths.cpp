/*
 * Generates paths and rows from a seeded generator, building new paths out of a growing pool of
 * earlier ones. Next() draws one of seven recipes and stores its result in the pool, Row() makes a
 * folder and a name from such paths, and Rows() adds repeated rows and directory rows that keep an
 * entry. All of them draw from the same generator, so adding, removing or reordering a draw
 * changes everything that follows for that seed.
 */
#include "tests/support/random_paths.h"

namespace kelvane::test {

PathMaker::PathMaker(unsigned seed) : rng_(seed), alphabet_(seed % 3 == 0 ? 24 : 5) {}

// The distribution includes both ends, hence below - 1; `below` must be at least 1.
int PathMaker::Pick(int below) {
    return std::uniform_int_distribution<int>(0, below - 1)(rng_);
}

std::string PathMaker::Next() {
    std::string path;
    const int kind = pool_.empty() ? 0 : Pick(7);
    switch (kind) {
        case 0:
            path = Fresh(1 + Pick(6));
            break;
        case 1:  // a prefix
            path = Some().substr(0, static_cast<std::size_t>(Pick(8)));
            break;
        case 2: {  // a piece from anywhere
            const std::string& from = Some();
            // The + 1 lets the piece start at the very end, giving an empty string, and keeps
            // Pick's argument at 1 or more when the chosen path is empty.
            const auto at = static_cast<std::size_t>(Pick(static_cast<int>(from.size()) + 1));
            path = from.substr(at, static_cast<std::size_t>(Pick(6)));
            break;
        }
        case 3:
            path = Some();
            path.append(Fresh(1 + Pick(3)));
            break;
        case 4:
            path = Fresh(1 + Pick(3));
            path.append(Some());
            break;
        case 5:
            path = Some();
            break;
        default:
            path = Some();
            path.append("/").append(Fresh(Pick(3)));
            break;
    }
    // Seven in eight empty results become a single byte, so the empty path stays possible but
    // rare.
    if (path.empty() && Pick(8) != 0) {
        path = Fresh(1);
    }
    pool_.push_back(path);
    return path;
}

DeleteCandidate PathMaker::Row() {
    const bool checked = Pick(3) != 0;
    std::string folder = Next();
    if (folder.empty() || folder.back() != '/') {
        folder.push_back('/');
    }
    std::string name;
    // The name can end up empty even when this branch is taken, if the drawn path is empty or all
    // slashes; the row is then a directory row too.
    if (Pick(3) != 0) {
        for (char c : Next()) {
            if (c != '/') {
                name.push_back(c);
            }
        }
    }
    return DeleteCandidate(checked, name, folder, static_cast<DeleteReason>(1 + Pick(4)));
}

std::vector<DeleteCandidate> PathMaker::Rows(int maxRows) {
    std::vector<DeleteCandidate> rows;
    // The bound is drawn again at every test. The first row is certain, since 0 < 1 +
    // Pick(maxRows); with maxRows 10 the second follows nine times in ten and the third eight in
    // ten, so short lists are common and maxRows is the ceiling.
    for (int i = 0; i < 1 + Pick(maxRows); ++i) {
        DeleteCandidate row = Row();
        if (Pick(6) == 0) {
            if (!rows.empty()) {
                row = rows[static_cast<std::size_t>(Pick(static_cast<int>(rows.size())))];
            }
            row.SetChecked(Pick(2) == 0);
        } else if (row.IsDirectory() && Pick(5) == 0) {
            RowFacts facts;
            // The added "k" keeps the kept path from being empty, whatever Next() returns.
            const std::string kept = Next() + "k";
            facts.keptBelow = kept;
            row = DeleteCandidate(row.Checked(), "", row.Folder(), row.Reason(), {}, facts);
        }
        rows.push_back(row);
    }
    return rows;
}

std::string PathMaker::Fresh(int length) {
    // The order matters: the small alphabet uses the first five bytes, so '/' and '\xff' must stay
    // among them. alphabet_ may not exceed the 24 entries.
    static constexpr char kBytes[] = {'a', 'b', '/', '\xff', 'c', 'd',    'e',    'f',
                                      'g', 'h', 'i', 'j',    'k', '\x80', '\x01', ' ',
                                      '%', '.', 'z', 'y',    'x', 'w',    'v',    'u'};
    std::string s;
    for (int i = 0; i < length; ++i) {
        s.push_back(kBytes[Pick(alphabet_)]);
    }
    return s;
}

// Needs a non-empty pool. The reference lasts only until the next push_back on pool_, so Next()
// finishes with it before storing its result.
const std::string& PathMaker::Some() {
    return pool_[static_cast<std::size_t>(Pick(static_cast<int>(pool_.size())))];
}

}  // namespace kelvane::test
