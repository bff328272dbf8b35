/*
 * Hashes the fields of each entry in a chain and adds the result to a running sum, so a folder's
 * digest needs no entry kept in memory. The key starts each chain and enters the final mix again
 * with the count.
 */
#include "platform/entry_identity.h"

#include <random>

namespace kelvane {

namespace {

std::uint64_t Mix(std::uint64_t x) {
    // splitmix64's finaliser: every input bit reaches every output bit.
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

std::uint64_t ProcessKey() {
    // Initialised once even when threads race here, so default-keyed digests agree.
    static const std::uint64_t key = [] {
        std::random_device device;
        return (std::uint64_t{device()} << 32) ^ device();
    }();
    return key;
}

}  // namespace

std::uint64_t FolderDigestKey() {
    return ProcessKey();
}

void FolderDigest::AddEntry(std::string_view name, EntryType type, std::uint64_t inode,
                            std::uint64_t size, std::int64_t mtimeNanoseconds,
                            std::uint64_t childDigest) {
    // The length goes in first, fixing where the name's bytes end.
    std::uint64_t h = Mix(key_ ^ name.size());
    for (unsigned char c : name) {
        h = Mix(h ^ c);
    }
    h = Mix(h ^ static_cast<std::uint64_t>(type));
    h = Mix(h ^ inode);
    h = Mix(h ^ size);
    h = Mix(h ^ static_cast<std::uint64_t>(mtimeNanoseconds));
    h = Mix(h ^ childDigest);
    sum_ += h;
    ++count_;
}

std::uint64_t FolderDigest::Value() const {
    return Mix(sum_ ^ Mix(count_ ^ key_));
}

}  // namespace kelvane
