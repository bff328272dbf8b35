/*
 * Maps priority classes to their stored numbers and back, with the switch as the one table for
 * both directions.
 */
#include "platform/priority.h"

namespace kelvane {

namespace {

// The reverse lookup searches only this list, so a new class must be added here too.
constexpr PriorityClass kClasses[] = {PriorityClass::Normal, PriorityClass::Idle,
                                      PriorityClass::High, PriorityClass::Realtime};

}  // namespace

int PriorityClassNumber(PriorityClass priorityClass) {
    switch (priorityClass) {
        case PriorityClass::Normal:
            return 32;
        case PriorityClass::Idle:
            return 64;
        case PriorityClass::High:
            return 128;
        case PriorityClass::Realtime:
            return 256;
    }
    return 32;
}

// 128 gives High; 100 matches nothing and gives nullopt.
std::optional<PriorityClass> PriorityClassFromNumber(int number) {
    for (PriorityClass c : kClasses) {
        if (PriorityClassNumber(c) == number) {
            return c;
        }
    }
    return std::nullopt;
}

}  // namespace kelvane
